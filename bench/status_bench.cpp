// Time of one status poll, as the page makes it on the GUI thread every 250 ms
// (two state blocks, the discrete inputs, the coils), at 115200 and 19200 bit/s
// with the simulated drive emulating wire time, against the line's floor for the
// same four requests. The page does nothing else on the event loop while it
// polls, so the longest poll is also the longest the loop stays blocked
// (reported as max_ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "drive/status/status_io.h"
#include "drive/status/status_poll.h"
#include "link/modbus_link.h"
#include "sim/sim_drive.h"
#include "support/status_test_cfg.h"

namespace {

// Bytes on the wire (8N1: 10 bits a byte) of the four requests and replies.
int WireBytes(int inputBits, int coilBits) {
    const int requests = 4 * 8;
    const int replies =
        (5 + 2 * 20) + (5 + 2 * 14) + (5 + (inputBits + 7) / 8) + (5 + (coilBits + 7) / 8);
    return requests + replies;
}

// Silence the program keeps after each reply: 42 bit times, at least 1.75 ms.
double GapMs(int baud) {
    return std::max(42000.0 / baud, 1.75);
}

void BM_StatusPoll(benchmark::State& state) {
    const int baud = static_cast<int>(state.range(0));
    std::string dirTemplate =
        (std::filesystem::temp_directory_path() / "kelvara-bench-XXXXXX").string();
    if (mkdtemp(dirTemplate.data()) == nullptr) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const std::filesystem::path dir = dirTemplate;
    const auto cfgPath = status_test::WriteCfg(dir);
    CReadCfgFile cfg;
    cfg.ReadConfigFile(cfgPath);
    sim::SimOptions options;
    options.cfgPath = cfgPath;
    options.wireBaud = baud;
    sim::SimDrive drive(options);
    std::string error;
    if (!drive.Start(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    LinkOpenError why = LinkOpenError::None;
    LinkPort* ctx = OpenLink(drive.SlavePath(), baud, 1, &why);
    if (ctx == nullptr) {
        state.SkipWithError("cannot open the link");
        return;
    }
    StateImage image{};
    const int inputBits = IoBitCount(cfg, IoSide::Input);
    const int coilBits = IoBitCount(cfg, IoSide::Output);
    std::vector<std::uint8_t> inputs(static_cast<std::size_t>(inputBits));
    std::vector<std::uint8_t> coils(static_cast<std::size_t>(coilBits));
    double worstMs = 0;
    int failures = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = ReadStateBlocks(ctx, image).ok && ReadIoBits(ctx, inputs, coils).ok();
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        worstMs = std::max(worstMs, took.count());
        failures += ok ? 0 : 1;
    }
    CloseLink(ctx);
    drive.Stop();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    const double floorMs = WireBytes(inputBits, coilBits) * 10 * 1000.0 / baud + 4 * GapMs(baud);
    state.counters["floor_ms"] = floorMs;
    state.counters["max_ms"] = worstMs;
    state.counters["failures"] = failures;
}
BENCHMARK(BM_StatusPoll)
    ->Arg(115200)
    ->Arg(19200)
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// Time of one status poll, as the page makes it on the GUI thread every 250 ms
// (two state blocks, the discrete inputs, the coils), at 115200 and 19200 bit/s
// with the simulated drive emulating wire time, against the line's floor for the
// same four requests; at 115200 also behind a USB adapter whose latency timer
// is 1 ms or 16 ms, the floor then holding each reply until the adapter hands
// over its last packet. The page does nothing else on the event loop while it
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
#include "line_floor.h"
#include "link/modbus_link.h"
#include "sim/sim_drive.h"
#include "support/status_test_cfg.h"

namespace {

void BM_StatusPoll(benchmark::State& state) {
    const int baud = static_cast<int>(state.range(0));
    const int latency = static_cast<int>(state.range(1));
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
    options.adapterLatencyMs = latency;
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
    // The same four exchanges, with the adapter's hold of each reply.
    bench_floor::LineFloor line(baud, latency, 0);
    line.Exchange(8, 5 + 2 * 20);
    line.Exchange(8, 5 + 2 * 14);
    line.Exchange(8, 5 + (inputBits + 7) / 8);
    line.Exchange(8, 5 + (coilBits + 7) / 8);
    const double floorMs = line.Seconds() * 1000.0;

    state.counters["floor_ms"] = floorMs;
    state.counters["max_ms"] = worstMs;
    state.counters["failures"] = failures;
}
BENCHMARK(BM_StatusPoll)
    ->ArgNames({"baud", "adapter_ms"})
    ->Args({115200, 0})
    ->Args({115200, 1})
    ->Args({115200, 16})
    ->Args({19200, 0})
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

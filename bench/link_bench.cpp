// Reading all 500 parameters in requests of 20, as the parameter page does,
// against the demo drive: its axis moving, and its wire time following the
// baud rate the link sets on the line, as `kelvara --demo` runs it.
// The floor is what the line itself allows: request and reply bytes at 10 bits
// each, the drive's turnaround, and our inter-frame gap after each reply; with
// a USB adapter also its hold of each reply's last packet.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "base/register_map.h"
#include "line_floor.h"
#include "link/modbus_link.h"
#include "link/rtu_transaction.h"
#include "sim/sim_drive.h"

namespace {

constexpr int kTurnaroundUs = sim::kDemoTurnaroundUs;
constexpr int kBlock = regmap::kParamReadBlock;
constexpr int kRequests = regmap::kParamCount / kBlock;

// With a USB adapter of `latencyMs` (0: none) holding each reply until its
// last packet is handed over.
double FloorSeconds(int baud, int latencyMs) {
    bench_floor::LineFloor line(baud, latencyMs, kTurnaroundUs);
    for (int i = 0; i < kRequests; ++i) {
        line.Exchange(8, 5 + 2 * kBlock);
    }
    return line.Seconds();
}

void BM_ReadAllParameters(benchmark::State& state) {
    const int baud = static_cast<int>(state.range(0));
    const int latency = static_cast<int>(state.range(1));
    sim::SimOptions options = sim::DemoOptions(std::filesystem::path(KELVARA_SOURCE_DIR) / "data" /
                                               "Language" / "Define.cfg");
    options.adapterLatencyMs = latency;
    sim::SimDrive drive(options);
    std::string error;
    if (!drive.Start(&error)) {
        state.SkipWithError(("simulated drive: " + error).c_str());
        return;
    }
    LinkOpenError openError = LinkOpenError::None;
    LinkPort* ctx = OpenLink(drive.SlavePath(), baud, options.station, &openError);
    if (ctx == nullptr) {
        state.SkipWithError("cannot open the simulated line");
        return;
    }
    std::uint16_t values[regmap::kParamCount];
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int address = 0; address < regmap::kParamCount; address += kBlock) {
            int code = 0;
            if (ReadRegistersEx(ctx, address, kBlock, values + address, code) != kBlock) {
                state.SkipWithError("a read failed");
                break;
            }
        }
        benchmark::DoNotOptimize(values);
    }
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The rate the drive took its wire time from: the one the link set.
    state.counters["line_baud"] = drive.LineBaud();
    CloseLink(ctx);
    const double perSweep = elapsed / static_cast<double>(state.iterations());
    const double floor = FloorSeconds(baud, latency);
    state.counters["floor_ms"] = floor * 1e3;
    state.counters["sweep_ms"] = perSweep * 1e3;
    state.counters["x_floor"] = perSweep / floor;
}

BENCHMARK(BM_ReadAllParameters)
    ->ArgNames({"baud", "adapter_ms"})
    ->Args({115200, 0})
    ->Args({115200, 1})
    ->Args({115200, 16})
    ->Args({19200, 0})
    ->Args({4800, 0})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);

// A request whose reply is lost, and the next request to the same drive:
// the time from the failed request's start to the next reply, which is what
// one lost reply costs the line (the time-out plus the wait for a reply that
// may still come).
void BM_RequestAfterALostReply(benchmark::State& state) {
    const sim::SimOptions options = sim::DemoOptions(std::filesystem::path(KELVARA_SOURCE_DIR) /
                                                     "data" / "Language" / "Define.cfg");
    sim::SimDrive drive(options);
    std::string error;
    if (!drive.Start(&error)) {
        state.SkipWithError(("simulated drive: " + error).c_str());
        return;
    }
    LinkOpenError openError = LinkOpenError::None;
    LinkPort* ctx = OpenLink(drive.SlavePath(), 115200, options.station, &openError);
    if (ctx == nullptr) {
        state.SkipWithError("cannot open the simulated line");
        return;
    }
    std::uint16_t values[kBlock];
    for (auto _ : state) {
        drive.DropReplies(1);
        int code = 0;
        if (ReadRegistersEx(ctx, 0, kBlock, values, code) == kBlock ||
            ReadRegistersEx(ctx, 0, kBlock, values, code) != kBlock) {
            state.SkipWithError("the lost reply did not fail, or the next read failed");
            break;
        }
        benchmark::DoNotOptimize(values);
    }
    CloseLink(ctx);
}

BENCHMARK(BM_RequestAfterALostReply)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();

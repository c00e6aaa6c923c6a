#pragma once
// The least line time the parameter transfers can take against the demo drive:
// every request and reply at 10 bits per byte, the drive's turnaround before
// each reply, then the gap the master keeps after it. Benchmarks report their
// time against it, so a scheduler's share is told apart from the line's.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "drive/app/kelvara_app.h"
#include "drive/params/param_rules.h"
#include "sim/sim_drive.h"

namespace bench_floor {

// Seconds one request/reply pair occupies the line.
inline double ExchangeSeconds(int requestBytes, int replyBytes, int baud) {
    const double gap = std::max(42.0 / baud, 0.00175);
    return (requestBytes + replyBytes) * 10.0 / baud + sim::kDemoTurnaroundUs * 1e-6 + gap;
}

// Function 06 of one register and its echo.
inline double WriteOneSeconds(int baud) {
    return ExchangeSeconds(8, 8, baud);
}

// Function 03 of one register: 8 bytes asked, 7 back.
inline double ReadOneSeconds(int baud) {
    return ExchangeSeconds(8, 7, baud);
}

// Every group in reads of 20 registers.
inline double ReadGroupsFloor(const CKelvaraApp& app, int baud) {
    double s = 0;
    for (int g = 0; g < 5; ++g) {
        for (int left = app.paramCount[static_cast<std::size_t>(g)]; left > 0; left -= 20) {
            const int n = std::min(left, 20);
            s += ExchangeSeconds(8, 5 + 2 * n, baud);
        }
    }
    return s;
}

// Every writable row written alone.
inline double WriteGroupsFloor(const CKelvaraApp& app, int baud) {
    double s = 0;
    for (int g = 0; g < 5; ++g) {
        for (int r = 0; r < app.paramCount[static_cast<std::size_t>(g)]; ++r) {
            if (!IsReadOnlyParameter(app.cfg, g, r)) {
                s += WriteOneSeconds(baud);
            }
        }
    }
    return s;
}

inline void ReportAgainstFloor(benchmark::State& state, std::chrono::steady_clock::time_point start,
                               double floorSeconds) {
    const double each =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
        static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["floor_ms"] = floorSeconds * 1000;
    state.counters["x_floor"] = each / floorSeconds;
}

}  // namespace bench_floor

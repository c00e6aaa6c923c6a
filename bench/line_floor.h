#pragma once
// The least line time the parameter transfers can take against the demo drive:
// every request and reply at 10 bits per byte, the drive's turnaround before
// each reply, then the gap the master keeps after it. Benchmarks report their
// time against it, so a scheduler's share is told apart from the line's.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "drive/app/kelvara_app.h"
#include "drive/params/param_rules.h"
#include "sim/sim_drive.h"
#include "sim/usb_adapter.h"

namespace bench_floor {

// Seconds one request/reply pair occupies the line.
inline double ExchangeSeconds(int requestBytes, int replyBytes, int baud) {
    const double gap = std::max(42.0 / baud, 0.00175);
    return (requestBytes + replyBytes) * 10.0 / baud + sim::kDemoTurnaroundUs * 1e-6 + gap;
}

// The line time of a run of exchanges, one after the other. With a USB adapter
// (latency > 0) each reply reaches the program only when the adapter hands
// over its last packet: when 62 bytes are gathered or its timer ticks, the
// timer restarting at every packet. Its jitter only adds, so it is left out.
class LineFloor {
public:
    using Clock = std::chrono::steady_clock;

    LineFloor(int baud, int latencyMs, int turnaroundUs = sim::kDemoTurnaroundUs)
        : baud_(baud), turnaround_(turnaroundUs), latency_(latencyMs) {}

    void Exchange(int requestBytes, int replyBytes) {
        const auto byte = std::chrono::nanoseconds(10'000'000'000LL / baud_);
        const auto gap = std::chrono::duration_cast<Clock::duration>(
            std::chrono::nanoseconds(std::max(42'000'000'000LL / baud_, 1'750'000LL)));
        const auto replyStart = now_ + byte * requestBytes + turnaround_;
        if (latency_.count() <= 0) {
            now_ = replyStart + byte * replyBytes + gap;
            return;
        }
        std::vector<Clock::time_point> arrivals;
        for (int i = 1; i <= replyBytes; ++i) {
            arrivals.push_back(replyStart + byte * i);
        }
        if (!adapter_) {
            // The idle adapter's ticks may fall anywhere: at best one comes
            // just as the first reply's last byte does.
            adapter_.emplace(latency_, std::chrono::microseconds(0), 1, arrivals.back() - latency_);
        }
        now_ = adapter_->Deliver(arrivals).back().at + gap;
    }

    double Seconds() const {
        return std::chrono::duration<double>(now_ - Clock::time_point{}).count();
    }

private:
    int baud_;
    std::chrono::microseconds turnaround_;
    std::chrono::milliseconds latency_;
    std::optional<sim::UsbAdapter> adapter_;
    Clock::time_point now_{};
};

// Function 06 of one register and its echo.
inline double WriteOneSeconds(int baud) {
    return ExchangeSeconds(8, 8, baud);
}

// Function 03 of one register: 8 bytes asked, 7 back.
inline double ReadOneSeconds(int baud) {
    return ExchangeSeconds(8, 7, baud);
}

// Every group in reads of 20 registers.
inline double ReadGroupsFloor(const CKelvaraApp& app, int baud, int latencyMs = 0) {
    LineFloor line(baud, latencyMs);
    for (int g = 0; g < 5; ++g) {
        for (int left = app.paramCount[static_cast<std::size_t>(g)]; left > 0; left -= 20) {
            const int n = std::min(left, 20);
            line.Exchange(8, 5 + 2 * n);
        }
    }
    return line.Seconds();
}

// Every writable row written alone.
inline double WriteGroupsFloor(const CKelvaraApp& app, int baud, int latencyMs = 0) {
    LineFloor line(baud, latencyMs);
    for (int g = 0; g < 5; ++g) {
        for (int r = 0; r < app.paramCount[static_cast<std::size_t>(g)]; ++r) {
            if (!IsReadOnlyParameter(app.cfg, g, r)) {
                line.Exchange(8, 8);
            }
        }
    }
    return line.Seconds();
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

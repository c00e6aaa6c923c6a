#pragma once
// Judging the line from its counters over the last minute: a quality mark for
// the status bar, and one warning with the most likely cause when failures
// pass a threshold, so a bad cable or a wrong setting is named, not guessed.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "link/line_stats.h"

enum class LineQuality {
    Idle,  // no request in the window
    Good,  // under 1 % failed
    Fair,  // failures, but under the threshold
    Poor,  // at or over the threshold
};

enum class LineCause {
    NoReply,       // time-outs: wrong station or baud rate, or the cable
    BadCrc,        // noise, termination, a baud rate that nearly matches
    OtherStation,  // another drive answers: two drives share a station number
};

// What failed within the window.
struct LineWindow {
    std::uint64_t requests = 0;
    std::uint64_t timeouts = 0;
    std::uint64_t crcFailures = 0;
    std::uint64_t otherStation = 0;

    std::uint64_t Failures() const { return timeouts + crcFailures + otherStation; }
    double FailureRate() const {
        return requests == 0 ? 0.0
                             : static_cast<double>(Failures()) / static_cast<double>(requests);
    }
};

// Another station answering says the most (it cannot be noise); then the CRC,
// which needs bytes on the wire; silence alone is the least specific.
LineCause LikelyCause(const LineWindow& window);

class LineHealthWatch {
public:
    using Clock = std::chrono::steady_clock;

    struct Settings {
        std::chrono::seconds window{60};
        double threshold = 0.03;
        // Fewer requests than this say nothing: one lost reply of ten is no trend.
        std::uint64_t minRequests = 20;
    };

    LineHealthWatch() = default;
    explicit LineHealthWatch(Settings settings) : settings_(settings) {}

    // Takes the counters as they are now. Returns a warning the first time the
    // failures pass the threshold; again only after they fell below it.
    std::optional<std::u16string> Update(Clock::time_point now, const LineStats& stats);

    LineWindow Window() const { return window_; }
    LineQuality Quality() const;
    void Forget();  // after the counters were reset

private:
    struct Sample {
        Clock::time_point at;
        LineWindow totals;
    };
    Settings settings_;
    std::deque<Sample> samples_;
    LineWindow window_;
    bool warned_ = false;
};

// "最近一分钟通讯失败 5.0%（60 次请求中 3 次）：…" with the cause's advice.
std::u16string LineWarningText(const LineWindow& window);
// The counters as lines for the figures dialog.
std::u16string LineFiguresText(const LineStats& stats);
// The mark's words, e.g. "通讯良好".
std::u16string LineQualityText(LineQuality quality);
// The mark's tooltip: its colour and words now, and what each colour means.
std::u16string LineMarkToolTip(LineQuality quality, const LineHealthWatch::Settings& settings = {});

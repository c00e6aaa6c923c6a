#pragma once
// How long the drive seems to take before it answers, as the program sees it:
// from sending a request to the first byte of its reply. What the wire and a
// drive's own turnaround cannot explain is most often a USB adapter holding
// the reply back until its latency timer runs out.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/traffic_log.h"

struct TurnaroundSeen {
    int replies = 0;                         // answered exchanges measured
    std::chrono::microseconds median{0};     // request sent to first reply byte
    std::chrono::microseconds explained{0};  // the wire and the drive, at most
    bool adapterLikely = false;              // the median is well above that
};

// A drive answers within this after a request has crossed the line.
inline constexpr std::chrono::microseconds kDriveTurnaround{2000};
// More than this above what is explained points at the adapter.
inline constexpr std::chrono::microseconds kAdapterSuspect{3000};

// From the answered rows of the traffic log at `baud` (10 bits a byte).
TurnaroundSeen MeasureTurnaround(const std::vector<traffic::Record>& rows, int baud);
// The same over the log's newest rows after `afterSeq`, at most `maxRows`: the
// window asks every second, and the last few hundred replies say enough.
TurnaroundSeen MeasureRecentTurnaround(std::uint64_t afterSeq, std::size_t maxRows, int baud);
// Lines (UTF-8) for the line's figures, in the window and after a command's
// --stats alike: the turnaround and, when it is too long, what to do about
// the adapter. Empty when nothing was answered.
std::string TurnaroundText(const TurnaroundSeen& seen);

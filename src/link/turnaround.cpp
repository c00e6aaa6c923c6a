#include "link/turnaround.h"

#include <algorithm>
#include <cstdio>

TurnaroundSeen MeasureTurnaround(const std::vector<traffic::Record>& rows, int baud) {
    TurnaroundSeen seen;
    if (baud <= 0) {
        return seen;
    }
    const auto wire = [baud](std::size_t bytes) {
        return std::chrono::microseconds(static_cast<long long>(bytes) * 10'000'000LL / baud);
    };
    std::vector<std::chrono::microseconds> turnarounds;
    std::chrono::microseconds longestRequest{0};
    std::size_t requestBytes = 0;
    for (const traffic::Record& r : rows) {
        if (r.outcome != traffic::Outcome::Answered) {
            continue;
        }
        if (r.direction == traffic::Direction::Sent) {
            requestBytes = r.bytes.size();
            continue;
        }
        // The reply's last byte came `answerUs` after sending; its first byte
        // came one reply's wire time before that.
        const auto first = std::chrono::microseconds(r.answerUs) - wire(r.bytes.size());
        turnarounds.push_back(std::max(first, std::chrono::microseconds(0)));
        longestRequest = std::max(longestRequest, wire(requestBytes));
    }
    if (turnarounds.empty()) {
        return seen;
    }
    std::nth_element(turnarounds.begin(), turnarounds.begin() + turnarounds.size() / 2,
                     turnarounds.end());
    seen.replies = static_cast<int>(turnarounds.size());
    seen.median = turnarounds[turnarounds.size() / 2];
    seen.explained = longestRequest + kDriveTurnaround;
    seen.adapterLikely = seen.median > seen.explained + kAdapterSuspect;
    return seen;
}

std::string TurnaroundText(const TurnaroundSeen& seen) {
    if (seen.replies == 0) {
        return {};
    }
    auto ms = [](std::chrono::microseconds us) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", static_cast<double>(us.count()) / 1000.0);
        return std::string(text);
    };
    std::string out = "turnaround ms median " + ms(seen.median) +
                      " (the line and the drive explain up to " + ms(seen.explained) + ")\n";
    if (seen.adapterLikely) {
        out += "replies come " + ms(seen.median - seen.explained) +
               " ms later than the line and the drive explain: the USB adapter's latency "
               "timer is likely high. Set it to 1 ms: on Linux as root, echo 1 > "
               "/sys/bus/usb-serial/devices/ttyUSB0/latency_timer (the adapter's own name "
               "in place of ttyUSB0); on Windows, Device Manager, the port's Properties, "
               "Port Settings, Advanced, Latency Timer\n";
    }
    return out;
}

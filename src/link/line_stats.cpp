/*
 * Keeps one program-wide set of line counters behind a mutex and turns a copy of it into text. The
 * counting calls each take the lock for a single update, so they may come from several threads.
 * FormatLineStats takes no lock: it works on the copy its caller passes, usually from
 * CurrentLineStats, so slow output never holds up the counting.
 */
#include "link/line_stats.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace {

std::mutex statsMutex;
LineStats stats;

}  // namespace

LineStats CurrentLineStats() {
    std::lock_guard lock(statsMutex);
    return stats;
}

void ResetLineStats() {
    std::lock_guard lock(statsMutex);
    stats = LineStats();
}

void CountRequest() {
    std::lock_guard lock(statsMutex);
    ++stats.requests;
}

void CountRetry() {
    std::lock_guard lock(statsMutex);
    ++stats.retries;
}

void CountLateReply() {
    std::lock_guard lock(statsMutex);
    ++stats.lateReplies;
}

// Only Reply and Exception leave the switch by break and reach the timing below; the other
// outcomes return early, so the roundTrip passed with them is ignored. exceptionCode matters for
// Exception alone.
void CountOutcome(LineOutcome outcome, int exceptionCode, std::chrono::microseconds roundTrip) {
    std::lock_guard lock(statsMutex);
    switch (outcome) {
        case LineOutcome::Timeout:
            ++stats.timeouts;
            return;
        case LineOutcome::CrcFailure:
            ++stats.crcFailures;
            return;
        case LineOutcome::OtherStation:
            ++stats.otherStation;
            return;
        case LineOutcome::Exception:
            // The first exception with a given code creates its entry at zero, then counts it.
            ++stats.exceptions[exceptionCode];
            break;
        case LineOutcome::Reply:
            ++stats.replies;
            break;
    }
    stats.lastRoundTrip = roundTrip;
    stats.worstRoundTrip = std::max(stats.worstRoundTrip, roundTrip);
    stats.totalRoundTrip += roundTrip;
    ++stats.timedReplies;
}

std::string FormatLineStats(const LineStats& s) {
    auto ms = [](std::chrono::microseconds us) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", static_cast<double>(us.count()) / 1000.0);
        return std::string(text);
    };
    std::string out;
    out += "requests " + std::to_string(s.requests) + "\n";
    out += "replies " + std::to_string(s.replies) + "\n";
    out += "timeouts " + std::to_string(s.timeouts) + "\n";
    out += "crc failures " + std::to_string(s.crcFailures) + "\n";
    out += "other station " + std::to_string(s.otherStation) + "\n";
    std::uint64_t exceptions = 0;
    std::string byCode;
    // The map runs in ascending code order: code 2 seen three times and code 4 once print as
    // "exceptions 4 2:3 4:1".
    for (const auto& [code, count] : s.exceptions) {
        exceptions += count;
        byCode += " " + std::to_string(code) + ":" + std::to_string(count);
    }
    out += "exceptions " + std::to_string(exceptions) + byCode + "\n";
    out += "retries " + std::to_string(s.retries) + "\n";
    out += "round trip ms last " + ms(s.lastRoundTrip) + " mean " + ms(s.MeanRoundTrip()) +
           " worst " + ms(s.worstRoundTrip) + "\n";
    out += "late replies " + std::to_string(s.lateReplies) + "\n";
    return out;
}

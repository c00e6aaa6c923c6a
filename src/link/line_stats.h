#pragma once
// Health figures of the line, counted by every request the link sends, so a
// noisy cable, a wrong station or a slow adapter shows in numbers. One set for
// the program: it talks to one line at a time.

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

struct LineStats {
    std::uint64_t requests = 0;               // requests sent completely
    std::uint64_t replies = 0;                // good replies from the addressed station
    std::uint64_t timeouts = 0;               // no reply, or one that stopped short
    std::uint64_t crcFailures = 0;            // complete replies failing the CRC
    std::uint64_t otherStation = 0;           // good CRC, but another station's address
    std::map<int, std::uint64_t> exceptions;  // exception replies by code
    std::uint64_t retries = 0;                // requests sent again after a failed one
    std::uint64_t lateReplies = 0;            // replies that answered no request sent then
    // Round trip: from the request's sending to the reply's last byte, of
    // good replies (exception replies included).
    std::chrono::microseconds lastRoundTrip{0};
    std::chrono::microseconds worstRoundTrip{0};
    std::chrono::microseconds totalRoundTrip{0};
    std::uint64_t timedReplies = 0;

    std::chrono::microseconds MeanRoundTrip() const {
        return timedReplies == 0 ? std::chrono::microseconds(0)
                                 : totalRoundTrip / static_cast<std::int64_t>(timedReplies);
    }
};

// A copy of the figures so far (thread-safe: the sampling thread counts too).
LineStats CurrentLineStats();
void ResetLineStats();

// Counting, for the link's request path.
enum class LineOutcome { Reply, Exception, Timeout, CrcFailure, OtherStation };
void CountRequest();
// For the callers that try a request again after it failed, just before the
// new attempt: a line that needs many of these is worse than its failures say.
void CountRetry();
// A reply discarded because it answered no request sent then.
void CountLateReply();
void CountOutcome(LineOutcome outcome, int exceptionCode, std::chrono::microseconds roundTrip);

// The figures as lines of text, e.g. for kelvaractl --stats.
std::string FormatLineStats(const LineStats& stats);

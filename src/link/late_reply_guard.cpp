#include "link/late_reply_guard.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "link/byte_line.h"
#include "link/line_stats.h"
#include "link/traffic_log.h"

namespace rtu {

namespace {

using std::chrono::milliseconds;
using SystemClock = std::chrono::system_clock;

// What a late reply learned more than this long ago says little about the
// drive now: a new process starts from the plain window again.
constexpr auto kLearnedKeep = std::chrono::minutes(1);
// Bytes seen long after the last request are noise, not a late reply.
constexpr auto kNoReplyAfter = 2 * kLongestLateWait;

long long SystemMs(SystemClock::time_point t) {
    return std::chrono::duration_cast<milliseconds>(t.time_since_epoch()).count();
}

void WriteMarker(const LateGuard& guard) {
    if (guard.marker.empty()) {
        return;
    }
    const auto sinceOwed =
        std::chrono::duration_cast<milliseconds>(LateClock::now() - guard.owedSince);
    const auto now = SystemClock::now();
    std::FILE* f = std::fopen(guard.marker.c_str(), "w");
    if (f == nullptr) {
        return;  // without the file only the next process loses the state
    }
    std::fprintf(f, "%d %lld %lld %lld", guard.owed ? 1 : 0,
                 static_cast<long long>(SystemMs(now - sinceOwed)),
                 static_cast<long long>(guard.learned.count()), SystemMs(now));
    for (std::size_t station = 0; station < guard.owedStations.size(); ++station) {
        if (guard.owedStations[station]) {
            std::fprintf(f, " %zu", station);
        }
    }
    std::fputc('\n', f);
    std::fclose(f);
}

milliseconds Lateness(const LateGuard& guard, LateClock::time_point at) {
    return std::chrono::duration_cast<milliseconds>(at - guard.owedSince);
}

}  // namespace

milliseconds LateWindow(const LateGuard& guard, std::chrono::microseconds response) {
    // A drive that missed its time-out is given half a second more; one seen
    // answering later still gets half as much again as it took.
    const auto resp = std::chrono::duration_cast<milliseconds>(response);
    milliseconds window = resp + milliseconds(500);
    if (guard.learned.count() > 0) {
        window = std::max(window, guard.learned + std::max(guard.learned / 2, milliseconds(200)));
    }
    return std::min(window, kLongestLateWait);
}

void NoteSent(LateGuard& guard, LateClock::time_point sent) {
    guard.lastSent = sent;
    guard.sentAny = true;
}

void OweReply(LateGuard& guard, LateClock::time_point sent, int station) {
    const bool known = guard.owed && guard.owedStations[static_cast<std::size_t>(station & 0xFF)];
    guard.owed = true;
    guard.owedStations.set(static_cast<std::size_t>(station & 0xFF));
    // The latest request given up bounds the window: the earlier ones' end
    // before it.
    guard.owedSince = std::max(guard.owedSince, sent);
    guard.suspectUntil = std::max(guard.suspectUntil, sent + 2 * kLongestLateWait);
    if (!known) {
        WriteMarker(guard);
    }
}

Settle SettleLine(ByteLine& line, LateGuard& guard, int station, std::chrono::microseconds response,
                  std::chrono::microseconds silence, std::chrono::nanoseconds frameGap) {
    Settle settle;
    std::uint8_t scratch[256];
    long got = 0;
    bool heard = false;  // bytes read while settling
    LateClock::time_point lastByte{};
    std::vector<std::uint8_t> seen;  // what was discarded, for the traffic log
    LateClock::time_point firstByte{};
    // A broadcast is answered by none, but every station may still owe one.
    const bool owedHere =
        guard.owed &&
        (station == 0 || guard.owedStations[static_cast<std::size_t>(station & 0xFF)]);
    if (!owedHere) {
        got = line.Read(scratch, sizeof scratch, std::chrono::microseconds(0));
        if (got <= 0) {
            return settle;  // a silent line; a failed one shows in the request
        }
        // Bytes outside any request: a reply to one given up, or noise.
        const auto now = LateClock::now();
        if (!guard.owed) {
            guard.owedSince =
                guard.sentAny && now - guard.lastSent < kNoReplyAfter ? guard.lastSent : now;
        }
        guard.owed = true;
        guard.suspectUntil = std::max(guard.suspectUntil, now + 2 * kLongestLateWait);
    }
    const auto start = LateClock::now();
    for (;;) {
        const auto now = LateClock::now();
        if (got > 0) {
            if (seen.empty()) {
                firstByte = now;
            }
            seen.insert(seen.end(), scratch, scratch + got);
            if (!heard || now - lastByte > frameGap) {
                ++settle.discarded;
                CountLateReply();
                const auto late = Lateness(guard, now);
                settle.lateMs = std::max<long long>(settle.lateMs, late.count());
                guard.learned = std::max(guard.learned, std::min(late, kLongestLateWait));
            }
            lastByte = now;
            heard = true;
        }
        if (got < 0) {
            break;  // the device failed; the request will say so
        }
        if (now - start > 2 * kLongestLateWait) {
            line.FlushInput();
            settle.outcome = SettleOutcome::Noisy;
            break;
        }
        const auto windowEnd = guard.owedSince + LateWindow(guard, response);
        const auto until = heard ? std::max(windowEnd, lastByte + silence) : windowEnd;
        if (now >= until) {
            break;
        }
        got = line.Read(scratch, sizeof scratch,
                        std::chrono::duration_cast<std::chrono::microseconds>(until - now) +
                            std::chrono::microseconds(1));
    }
    traffic::NoteLateBytes(seen.data(), seen.size(), firstByte);
    guard.owed = false;
    guard.owedStations.reset();
    WriteMarker(guard);
    if (settle.outcome == SettleOutcome::Clear && settle.lateMs >= kLongestLateWait.count()) {
        settle.outcome = SettleOutcome::TooLate;
    }
    return settle;
}

void HandOverLateState(const LateGuard& guard) {
    WriteMarker(guard);
}

std::string LateStateFile(const std::string& device) {
    std::string name;
    for (const char c : device) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        name += plain ? c : '_';
    }
    std::error_code ec;
    const auto dir = std::filesystem::temp_directory_path(ec);
    if (ec || name.empty()) {
        return {};
    }
    return (dir / ("kelvara-line-" + name + ".late")).string();
}

void ForgetLateState(const std::string& device) {
    const std::string file = LateStateFile(device);
    if (!file.empty()) {
        std::error_code ec;
        std::filesystem::remove(file, ec);
    }
}

void TakeOverLateState(LateGuard& guard, const std::string& device) {
    guard.marker = LateStateFile(device);
    if (guard.marker.empty()) {
        return;
    }
    std::FILE* f = std::fopen(guard.marker.c_str(), "r");
    if (f == nullptr) {
        return;
    }
    int owed = 0;
    long long sentMs = 0, learnedMs = 0, writtenMs = 0;
    const int fields = std::fscanf(f, "%d %lld %lld %lld", &owed, &sentMs, &learnedMs, &writtenMs);
    std::bitset<256> stations;
    for (int station = 0; std::fscanf(f, "%d", &station) == 1;) {
        if (station >= 0 && station < 256) {
            stations.set(static_cast<std::size_t>(station));
        }
    }
    std::fclose(f);
    if (fields != 4) {
        return;
    }
    const long long nowMs = SystemMs(SystemClock::now());
    if (nowMs - writtenMs >= 0 &&
        nowMs - writtenMs < std::chrono::duration_cast<milliseconds>(kLearnedKeep).count()) {
        guard.learned = std::clamp(milliseconds(learnedMs), milliseconds(0), kLongestLateWait);
    }
    const long long elapsed = nowMs - sentMs;
    if (owed != 0 && elapsed >= 0 && elapsed < kLongestLateWait.count()) {
        guard.owed = true;
        // A file without its stations owes for all of them.
        guard.owedStations = stations.any() ? stations : stations.set();
        guard.owedSince = LateClock::now() - milliseconds(elapsed);
        guard.suspectUntil = guard.owedSince + 2 * kLongestLateWait;
    }
}

}  // namespace rtu

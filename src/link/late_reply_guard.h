#pragma once
// Replies the drive may still owe. An RTU reply carries nothing that ties it
// to its request, so a reply that comes after its request was given up looks
// just like the answer to the next request of the same shape. After every
// request whose reply was not used, the line is kept silent until that reply
// can no longer come: what arrives in the meantime is read and discarded. The
// window grows with the late replies seen, and a process hands it on to the
// next one that opens the device (a small file per device), so a reply owed to
// a command that has ended cannot answer the next command either.

#include <bitset>
#include <chrono>
#include <string>

class ByteLine;

namespace rtu {

using LateClock = std::chrono::steady_clock;

// Never waited longer than this for a reply that may still come; a drive that
// answers later than this fails the request instead.
inline constexpr std::chrono::milliseconds kLongestLateWait{5000};

struct LateGuard {
    bool owed = false;
    // The stations that may still answer: a late reply carries its station,
    // so a request to another one cannot take it for its own (a scan of a
    // silent line waits for nothing).
    std::bitset<256> owedStations;
    LateClock::time_point owedSince{};  // sending of the latest request given up
    LateClock::time_point lastSent{};
    bool sentAny = false;
    std::chrono::milliseconds learned{0};  // latest reply seen after its request's sending
    // Until then a reply is checked for a frame right behind it: a late reply
    // and the one owed now arrive back to back.
    LateClock::time_point suspectUntil{};
    std::string marker;  // the hand-over file; empty: none
};

// How long after its sending a reply may still arrive on this line.
std::chrono::milliseconds LateWindow(const LateGuard& guard, std::chrono::microseconds response);

void NoteSent(LateGuard& guard, LateClock::time_point sent);
// The request to `station` sent at `sent` was given up, or its reply was not
// used: the drive may still answer it.
void OweReply(LateGuard& guard, LateClock::time_point sent, int station);

enum class SettleOutcome {
    Clear,    // nothing owed any more; the request may go
    TooLate,  // a reply came later than the link waits for one
    Noisy,    // the line never fell silent
};
struct Settle {
    SettleOutcome outcome = SettleOutcome::Clear;
    long long lateMs = 0;  // the latest reply seen while settling, after its request
    int discarded = 0;     // late replies read and thrown away
};
// Before a request to `station`: on a line that owes that station nothing and
// holds no bytes this is one look at the input. Otherwise reads and discards
// until the window of the requests given up has passed with the line silent
// for `silence`.
Settle SettleLine(ByteLine& line, LateGuard& guard, int station, std::chrono::microseconds response,
                  std::chrono::microseconds silence, std::chrono::nanoseconds frameGap);

// The hand-over file of `device` (in the temporary folder), read into `guard`.
void TakeOverLateState(LateGuard& guard, const std::string& device);
// Writes `guard`'s state to its hand-over file (guard.marker), as the link
// does whenever a reply becomes owed or was waited out.
void HandOverLateState(const LateGuard& guard);
// The name of that file; empty when there is no temporary folder.
std::string LateStateFile(const std::string& device);
// What was handed over for `device` is dropped: a drive newly on that device
// owes nothing, and a name may be used again by another drive.
void ForgetLateState(const std::string& device);

}  // namespace rtu

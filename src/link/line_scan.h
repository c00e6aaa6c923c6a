#pragma once
// Finding the drives on a line: every station at every baud rate, most likely
// first, with a one-register read and time-outs sized to the rate.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "link/modbus_link.h"

// What a found drive says about itself: one value per register of
// ScanPlan::identityRegisters, as a signed 16-bit parameter.
struct ScanIdentity {
    bool read = false;  // false: the drive did not give this register
    int value = 0;
};

struct ScanHit {
    int station = 0;
    int baud = 0;
    std::vector<ScanIdentity> identity;
};

struct ScanPlan {
    std::string device;
    std::vector<int> bauds;     // in the order tried
    std::vector<int> stations;  // in the order tried
    // Read from every drive that answers (its model and software version).
    std::vector<int> identityRegisters;
};

// A probe that was answered, but not so that a drive could be listed: a
// reply that failed its check shows that something is there.
struct ScanHeard {
    int station = 0;
    int baud = 0;
    std::string what;
};

struct ScanResult {
    std::vector<ScanHit> found;
    std::vector<ScanHeard> heard;
    LinkOpenError openError = LinkOpenError::None;  // the port could not be opened at all
    bool cancelled = false;
};

// The rates in the order a scan tries them: `selected` first (when it is one
// of the six), then the rates drives are most often set to.
std::vector<int> ScanBaudOrder(int selected);
// Long enough for the request to cross the line at `baud` and a drive to turn
// round and start its reply; short enough that all six rates and 50 stations
// stay well under a minute on a silent line.
std::chrono::microseconds ScanResponseTimeout(int baud);

// `probe` is told each (baud, station) before it is tried and returns false to
// cancel; `found` is told each drive as it answers. Either may be empty.
ScanResult ScanLine(const ScanPlan& plan, const std::function<bool(int baud, int station)>& probe,
                    const std::function<void(const ScanHit&)>& found);

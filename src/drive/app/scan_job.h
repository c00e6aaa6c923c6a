#pragma once
// A line scan on a thread of its own, so the window keeps answering while the
// line is tried station by station. The callbacks run on the scan's thread;
// the window hands them on to its own thread.

#include <atomic>
#include <functional>
#include <thread>

#include "link/line_scan.h"

class ScanJob {
public:
    struct Callbacks {
        // Before each probe: how many of `total` probes were made so far.
        std::function<void(int done, int total, int baud, int station)> progress;
        std::function<void(const ScanHit&)> found;
        std::function<void(const ScanResult&)> finished;  // always called last
    };

    ScanJob() = default;
    ~ScanJob();  // cancels and waits: the port is free once it returns
    ScanJob(const ScanJob&) = delete;
    ScanJob& operator=(const ScanJob&) = delete;

    // False when a scan still runs.
    bool Start(ScanPlan plan, Callbacks callbacks);
    // Asks the scan to stop before its next probe; it ends within one probe.
    void Cancel() { cancel_ = true; }
    // Waits for the thread after the scan ended (or was cancelled).
    void Wait();
    bool Running() const { return running_; }

private:
    std::thread thread_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> running_{false};
};

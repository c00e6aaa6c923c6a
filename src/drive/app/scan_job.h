#pragma once
// A line scan as a job on the link's thread, so the window keeps answering
// while the line is tried station by station, and no other thread touches a
// port meanwhile. The callbacks run on the link's thread; the window hands
// them on to its own thread.

#include <atomic>
#include <functional>
#include <memory>

#include "link/line_scan.h"

class LinkOwner;

class ScanJob {
public:
    struct Callbacks {
        // Before each probe: how many of `total` probes were made so far.
        std::function<void(int done, int total, int baud, int station)> progress;
        std::function<void(const ScanHit&)> found;
        std::function<void(const ScanResult&)> finished;  // always called last
    };

    explicit ScanJob(LinkOwner& link) : link_(link) {}
    ~ScanJob();  // cancels and waits: the port is free once it returns
    ScanJob(const ScanJob&) = delete;
    ScanJob& operator=(const ScanJob&) = delete;

    // False when a scan still runs or the link takes no more jobs.
    bool Start(ScanPlan plan, Callbacks callbacks);
    // Asks the scan to stop before its next probe; it ends within one probe.
    void Cancel() { state_->cancel = true; }
    // Waits until the scan's job has ended (or was cancelled).
    void Wait();
    bool Running() const { return state_->running; }

private:
    struct State {
        std::atomic<bool> cancel{false};
        std::atomic<bool> running{false};
    };
    LinkOwner& link_;
    // Shared with the job, which may outlive a wait that gave up.
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

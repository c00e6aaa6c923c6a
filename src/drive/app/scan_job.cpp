/*
 * Runs a line scan as one job on the link's thread and talks to it through two shared flags. Start
 * posts a closure that hands the plan to ScanLine, which asks back before each probe; that is
 * where a cancel takes effect and progress is reported.
 */
#include "drive/app/scan_job.h"

#include <chrono>

#include "link/link_owner.h"

namespace {

// One probe lasts well under a second; this only bounds a wedged line.
constexpr std::chrono::seconds kWaitLimit{30};

}  // namespace

ScanJob::~ScanJob() {
    // Cancelling first keeps the wait to about one probe instead of the rest of the plan.
    Cancel();
    Wait();
}

bool ScanJob::Start(ScanPlan plan, Callbacks callbacks) {
    if (state_->running) {
        return false;
    }
    // Both flags are set before posting because the job may run to its end before Post returns;
    // raising running afterwards could leave it set for good.
    state_->cancel = false;
    state_->running = true;
    const bool queued =
        link_.Post(this, LinkOwner::Priority::User,
                   [state = state_, plan = std::move(plan), cb = std::move(callbacks)](LinkPort*&) {
                       // Every baud is tried with every station: 3 bauds and 10 stations make 30
                       // probes.
                       const int total = static_cast<int>(plan.bauds.size() * plan.stations.size());
                       int done = 0;
                       const ScanResult result = ScanLine(
                           plan,
                           [&](int baud, int station) {
                               if (state->cancel) {
                                   return false;
                               }
                               if (cb.progress) {
                                   cb.progress(done, total, baud, station);
                               }
                               ++done;
                               return true;
                           },
                           cb.found);
                       // Over before it says so: whoever hears of the end may start again.
                       state->running = false;
                       if (cb.finished) {
                           cb.finished(result);
                       }
                   });
    if (!queued) {
        // A job that was not queued never runs its closure, so the flag has to be lowered here or
        // every later Start would be refused.
        state_->running = false;
    }
    return queued;
}

void ScanJob::Wait() {
    link_.WaitFor(this, kWaitLimit);
}

#include "drive/app/scan_job.h"

ScanJob::~ScanJob() {
    Cancel();
    Wait();
}

bool ScanJob::Start(ScanPlan plan, Callbacks callbacks) {
    if (running_) {
        return false;
    }
    Wait();  // a finished scan's thread
    cancel_ = false;
    running_ = true;
    thread_ = std::thread([this, plan = std::move(plan), cb = std::move(callbacks)] {
        const int total = static_cast<int>(plan.bauds.size() * plan.stations.size());
        int done = 0;
        const ScanResult result = ScanLine(
            plan,
            [&](int baud, int station) {
                if (cancel_) {
                    return false;
                }
                if (cb.progress) {
                    cb.progress(done, total, baud, station);
                }
                ++done;
                return true;
            },
            cb.found);
        if (cb.finished) {
            cb.finished(result);
        }
        running_ = false;
    });
    return true;
}

void ScanJob::Wait() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

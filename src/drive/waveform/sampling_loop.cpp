/*
 * Carries out the sampling worker's cycles and the single requests they consist of. From the
 * shared flags each cycle becomes a short sleep, a link check or a fetch. Fetched words are
 * decoded with the channel set-up held in SamplingShared, and the values move to the sink together
 * with the run number noted at the fetch. The link mutex is taken per request and never held while
 * waiting, so other users of the link can get in between.
 */
#include "drive/waveform/sampling_loop.h"

#include <thread>

#include "link/line_stats.h"
#include "link/modbus_link.h"

// Call with mutex_ held: the answer holds only as long as the owner cannot change the link. A null
// shared_ or connected_ switches off that one test, while a null context refuses every request.
bool LockedModbusLink::Allowed() const {
    if (ctx_ == nullptr) {
        return false;
    }
    if (shared_ != nullptr && !shared_->pageActive) {
        return false;
    }
    return connected_ == nullptr || *connected_ != 0;
}

bool LockedModbusLink::CheckLink() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Allowed()) {
        return false;
    }
    std::uint16_t value = 0;
    return ReadRegisters(ctx_, 0, 1, &value) == 1;
}

int LockedModbusLink::FetchSamples(std::uint16_t* dest, int capacity) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Allowed()) {
        return -1;
    }
    if (shared_ != nullptr) {
        // Noted under the same lock as the fetch, because the run changes only under that mutex;
        // read later, it could already belong to the next recording.
        lastRun_ = shared_->run;
    }
    return ReadSampleBlock(ctx_, dest, capacity);
}

bool StopDriveSampling(LinkPort* ctx, std::mutex& mutex, int& code) {
    constexpr int kAttempts = 4;
    // The lock is taken anew for each of the four attempts, so another request can slip in between
    // two of them. A lost link ends the attempts early.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (attempt > 0) {
            CountRetry();
        }
        std::lock_guard<std::mutex> lock(mutex);
        if (WriteRegisterEx(ctx, kSampleSetupRegister, 0, code) == 1) {
            return true;
        }
        if (LinkLost(ctx)) {
            return false;
        }
    }
    return false;
}

bool StopDriveSampling(LinkPort* ctx, int& code) {
    // Nobody else can see this mutex; it only satisfies the signature of the shared version.
    std::mutex alone;
    return StopDriveSampling(ctx, alone, code);
}

void SamplingShared::SetChannels(const ChannelSetup& channels) {
    // Each element is atomic by itself, the set is not: a reader gets a matching set only if
    // samplingRunning is set after this loop is done.
    for (int k = 0; k < kChannelCount; ++k) {
        channelAddress[k] = channels.address[k];
        channelType[k] = channels.type[k];
    }
}

ChannelSetup SamplingShared::Channels() const {
    ChannelSetup channels;
    for (int k = 0; k < kChannelCount; ++k) {
        channels.address[k] = channelAddress[k];
        channels.type[k] = channelType[k];
    }
    return channels;
}

SamplingLoop::SamplingLoop(SamplingLink& link, SamplingShared& shared,
                           const std::atomic<int>& connected, std::atomic<std::uint8_t>& commError,
                           SampleSink sink)
    : SamplingLoop(link, shared, connected, commError, std::move(sink), Timing{}) {}

SamplingLoop::SamplingLoop(SamplingLink& link, SamplingShared& shared,
                           const std::atomic<int>& connected, std::atomic<std::uint8_t>& commError,
                           SampleSink sink, Timing timing)
    : link_(link),
      shared_(shared),
      connected_(connected),
      commError_(commError),
      sink_(std::move(sink)),
      timing_(timing) {}

void SamplingLoop::Run() {
    while (!shared_.threadExit) {
        RunCycle();
    }
}

void SamplingLoop::RunCycle() {
    if (connected_ == 0 || !shared_.pageActive) {
        std::this_thread::sleep_for(timing_.gatedPause);
        return;
    }
    if (!shared_.samplingRunning) {
        // An answered fetch without words leaves lastFetchFailed_ false, so the next one follows
        // at once.
        CheckLinkOnce();
    } else if (FetchOnce() == 0 && lastFetchFailed_) {
        // A vanished device fails at once: without a pause the thread would
        // spin on it. The drive keeps collecting, so nothing is lost here.
        WaitInMode(std::chrono::steady_clock::now() + timing_.gatedPause, true);
    }
}

bool SamplingLoop::ModeChanged(bool samplingMode) const {
    return shared_.threadExit || !shared_.pageActive || connected_ == 0 ||
           shared_.samplingRunning != samplingMode;
}

void SamplingLoop::WaitInMode(std::chrono::steady_clock::time_point until,
                              bool samplingMode) const {
    // Polled in short steps so that a start, a page switch or the page's end is
    // not held up by the idle cadence (the drive collects from the start on).
    constexpr auto kStep = std::chrono::milliseconds(2);
    while (!ModeChanged(samplingMode)) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) {
            return;
        }
        // Sleeps for the step or the rest, whichever is shorter: a wait of 5 ms is slept as about
        // 2, 2 and 1 ms.
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(kStep, until - now));
    }
}

void SamplingLoop::CheckLinkOnce() {
    // Taken before the first attempt, so requests and retry pauses count towards checkPeriod: a
    // check answered after 20 ms is followed by 480 ms of waiting at the default period. If the
    // attempts took longer than the period, the final wait ends at once.
    const auto start = std::chrono::steady_clock::now();
    for (int attempt = 1; attempt <= timing_.checkAttempts; ++attempt) {
        if (attempt > 1) {
            CountRetry();
        }
        if (link_.CheckLink()) {
            commError_ = 0;
            break;
        }
        WaitInMode(std::chrono::steady_clock::now() + timing_.retryPause, false);
        // Only the last failure in a row raises the error; one answer among the attempts clears it
        // instead.
        if (attempt == timing_.checkAttempts) {
            commError_ = 1;
        }
        if (ModeChanged(false)) {
            return;
        }
    }
    WaitInMode(start + timing_.checkPeriod, false);
}

int SamplingLoop::FetchOnce() {
    const int n = link_.FetchSamples(buffer_.data(), kSampleBufferWords);
    lastFetchFailed_ = n < 0;
    // Refuses a failure (-1), an empty reply and a count larger than the buffer before anything is
    // decoded. None of them touches commError_; a fetch with words clears it.
    if (n < 1 || n > kSampleBufferWords) {
        return 0;
    }
    commError_ = 0;
    std::vector<DecodedSample> batch;
    batch.reserve(static_cast<std::size_t>(n));
    DecodeSampleWords(buffer_.data(), n, shared_.Channels(), batch);
    buffer_.fill(0);
    if (sink_ && !batch.empty()) {
        sink_(link_.LastFetchRun(), std::move(batch));
    }
    return n;
}

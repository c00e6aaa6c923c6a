#pragma once
// The sampling worker's loop, shared by the waveform page's thread and
// `kelvaractl record`: while sampling is stopped it checks the link every
// 500 ms, while it runs it fetches the drive's collected samples back to back
// and hands every decoded value on. It never touches a window.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "drive/waveform/waveform_rules.h"
#include "link/modbus_link.h"

// The link as the worker sees it: each call is one request made while holding
// the owner's mutex, released right after it.
class SamplingLink {
public:
    virtual ~SamplingLink() = default;
    // Reads holding register 0; true when the drive answered.
    virtual bool CheckLink() = 0;
    // One 0x55 fetch into dest; the number of words received or -1.
    virtual int FetchSamples(std::uint16_t* dest, int capacity) = 0;
    // The recording run the last fetch belongs to (see SamplingShared::run).
    virtual std::uint64_t LastFetchRun() const { return 0; }
};

struct SamplingShared;

// The real link: the context is looked up at every request because the
// application may replace it between connects.
// With `shared` and `connected` given, every request first checks, while holding
// the mutex, that the page is active and the link connected: once the owner has
// cleared either and then taken the mutex itself, no request of the worker can
// follow, so the owner may close the link.
class LockedModbusLink : public SamplingLink {
public:
    LockedModbusLink(LinkPort* const& ctx, std::mutex& mutex,
                     const SamplingShared* shared = nullptr,
                     const std::atomic<int>* connected = nullptr)
        : ctx_(ctx), mutex_(mutex), shared_(shared), connected_(connected) {}
    bool CheckLink() override;
    int FetchSamples(std::uint16_t* dest, int capacity) override;
    std::uint64_t LastFetchRun() const override { return lastRun_; }

private:
    bool Allowed() const;

    LinkPort* const& ctx_;
    std::mutex& mutex_;
    const SamplingShared* shared_;
    const std::atomic<int>* connected_;
    std::uint64_t lastRun_ = 0;
};

// Writes 0 to the sampling start register while holding `mutex`, with the
// attempts of an ordinary write; false with the drive's code of the last
// failed attempt in `code`.
bool StopDriveSampling(LinkPort* ctx, std::mutex& mutex, int& code);
// The same for a caller that is alone on the line (a job of the link's thread).
bool StopDriveSampling(LinkPort* ctx, int& code);

// Flags and channel set-up shared between the owner (GUI thread) and the worker.
// The owner writes the channels before it sets samplingRunning, so the worker
// sees a consistent set-up whenever it finds sampling running.
struct SamplingShared {
    std::atomic<bool> threadExit{false};
    std::atomic<bool> pageActive{false};
    std::atomic<bool> samplingRunning{false};
    std::array<std::atomic<int>, kChannelCount> channelAddress{};
    std::array<std::atomic<int>, kChannelCount> channelType{};
    // Counts successful starts; changed only while holding the link mutex, so a
    // fetch can tell which run its words belong to and a late batch of an
    // earlier run never lands in a new recording.
    std::atomic<std::uint64_t> run{0};

    void SetChannels(const ChannelSetup& channels);
    ChannelSetup Channels() const;
};

class SamplingLoop {
public:
    // `run` is the recording run of the batch (SamplingShared::run at its fetch).
    using SampleSink = std::function<void(std::uint64_t run, std::vector<DecodedSample>&& batch)>;

    struct Timing {
        std::chrono::milliseconds checkPeriod{500};
        std::chrono::milliseconds retryPause{75};
        int checkAttempts = 3;
        // Pause of a gated cycle (page hidden or no link) so the loop does not spin.
        std::chrono::milliseconds gatedPause{5};
    };

    SamplingLoop(SamplingLink& link, SamplingShared& shared, const std::atomic<int>& connected,
                 std::atomic<std::uint8_t>& commError, SampleSink sink);
    SamplingLoop(SamplingLink& link, SamplingShared& shared, const std::atomic<int>& connected,
                 std::atomic<std::uint8_t>& commError, SampleSink sink, Timing timing);

    // Runs cycles until threadExit is set; the cycle in progress is finished first.
    void Run();
    // One cycle: gated, link check or sampling, chosen from the flags now.
    void RunCycle();

    // The link check and the fetch cycle on their own (also used by the CLI).
    void CheckLinkOnce();
    // Returns the number of words fetched (0 when the fetch failed or was empty).
    int FetchOnce();

private:
    // Waits until `until` or until the mode the wait belongs to is over.
    void WaitInMode(std::chrono::steady_clock::time_point until, bool samplingMode) const;
    bool ModeChanged(bool samplingMode) const;

    SamplingLink& link_;
    SamplingShared& shared_;
    const std::atomic<int>& connected_;
    std::atomic<std::uint8_t>& commError_;
    SampleSink sink_;
    Timing timing_;
    std::array<std::uint16_t, kSampleBufferWords> buffer_{};
    bool lastFetchFailed_ = false;
};

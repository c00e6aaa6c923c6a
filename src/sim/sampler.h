#pragma once
// Drive-side sampling. After the setup block (4096..4103) the drive takes one
// frame of the selected registers per period and keeps it until the master
// fetches it with function 0x55. Sample instants are counted from the start
// time and the period alone, so a late wake-up catches up exactly: no instant is
// lost or taken twice. Register 4200 counts the instants.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace sim {

class Sampler {
public:
    using Time = std::chrono::steady_clock::time_point;
    using Clock = std::chrono::steady_clock;
    // Reads a register as it is at a sample instant.
    using ReadAt = std::function<std::uint16_t(int address, Time at)>;

    static constexpr int kMaxFetchWords = 540;  // one 0x55 reply at most
    static constexpr auto kIdleCounterPeriod = std::chrono::milliseconds(1);

    Sampler(Time start, std::size_t capacityWords);

    // Number of whole periods in `elapsed`: the instants due since the start.
    static std::uint64_t InstantsDue(Clock::duration elapsed, Clock::duration period);

    // setup: the eight words of 4096..4103 (1, period ms, four addresses, width
    // mask in bits 0..3, 0). Collecting restarts with an empty buffer.
    void Start(const std::uint16_t setup[8], Time now);
    void Stop(Time now);
    bool Running() const { return running_; }
    int FrameWords() const { return frameWords_; }

    // Takes every instant due up to `now`.
    void Advance(Time now, const ReadAt& read);

    // Whole frames only, at most kMaxFetchWords words; the rest stays collected.
    std::vector<std::uint16_t> Fetch();

    // Register 4200: one count per sample instant while sampling, else per ms.
    std::uint16_t Counter(Time t) const;
    void SetCounter(std::uint16_t value, Time now);

    std::uint64_t Overflows() const { return overflows_; }  // frames lost to a full buffer
    std::size_t BufferedWords() const { return buffer_.size(); }

private:
    void Rebase(Time now, Clock::duration period);

    struct Channel {
        int address;
        bool wide;
    };

    std::size_t capacityWords_;
    bool running_ = false;
    std::vector<Channel> channels_;
    int frameWords_ = 0;
    Clock::duration period_ = kIdleCounterPeriod;
    Time reference_;
    std::uint16_t counterBase_ = 0;
    std::uint64_t taken_ = 0;  // instants already taken since reference_
    std::deque<std::uint16_t> buffer_;
    std::uint64_t overflows_ = 0;
};

}  // namespace sim

/*
 * Collects register samples at fixed instants and hands them out in whole frames. Start sets the
 * channels and the period, Advance appends a frame for each due instant that fits the buffer, and
 * Fetch takes frames from the front. Sample times are derived from reference_, period_ and taken_,
 * which Rebase resets together, so a late Advance still uses the exact times. The counter shares
 * that time base and keeps running when sampling stops.
 */
#include "sim/sampler.h"

namespace sim {

Sampler::Sampler(Time start, std::size_t capacityWords)
    : capacityWords_(capacityWords), reference_(start) {}

std::uint64_t Sampler::InstantsDue(Clock::duration elapsed, Clock::duration period) {
    if (elapsed.count() <= 0 || period.count() <= 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(elapsed / period);
}

std::uint16_t Sampler::Counter(Time t) const {
    const std::uint64_t due = InstantsDue(t - reference_, period_);
    return static_cast<std::uint16_t>(counterBase_ + due);
}

void Sampler::SetCounter(std::uint16_t value, Time now) {
    // Instants of the running period up to now stay counted as taken.
    const std::uint64_t due = InstantsDue(now - reference_, period_);
    // Counter adds due back, so the new value is read at once: 100 set after 30 instants stores
    // 70. Leaving reference_ alone keeps the sample times unchanged.
    counterBase_ = static_cast<std::uint16_t>(value - due);
}

void Sampler::Rebase(Time now, Clock::duration period) {
    // Must come first: Counter still needs the old reference_ and period_ to carry the count over.
    counterBase_ = Counter(now);
    reference_ = now;
    period_ = period;
    taken_ = 0;
}

void Sampler::Start(const std::uint16_t setup[8], Time now) {
    channels_.clear();
    frameWords_ = 0;
    for (int k = 0; k < 4; ++k) {
        const int address = setup[2 + k];
        if (address == 0) {
            continue;
        }
        const bool wide = ((setup[6] >> k) & 1U) != 0;
        channels_.push_back({address, wide});
        frameWords_ += wide ? 2 : 1;
    }
    buffer_.clear();
    running_ = true;
    Rebase(now, std::chrono::milliseconds(setup[1] > 0 ? setup[1] : 1));
}

void Sampler::Stop(Time now) {
    if (!running_) {
        return;
    }
    running_ = false;
    Rebase(now, kIdleCounterPeriod);
}

void Sampler::Advance(Time now, const ReadAt& read) {
    if (!running_) {
        return;
    }
    const std::uint64_t due = InstantsDue(now - reference_, period_);
    if (due <= taken_) {
        return;
    }
    if (frameWords_ == 0) {
        taken_ = due;
        return;
    }
    // Whole frames only: with 10 words free and 4-word frames, room is 2.
    const std::size_t room =
        (capacityWords_ - buffer_.size()) / static_cast<std::size_t>(frameWords_);
    const std::uint64_t wanted = due - taken_;
    // Instants that cannot fit are counted without reading their values.
    if (wanted > room) {
        overflows_ += wanted - room;
    }
    const std::uint64_t keep = wanted < room ? wanted : room;
    for (std::uint64_t i = 0; i < keep; ++i) {
        // The first sample falls one period after the start, not at the start.
        const Time at = reference_ + period_ * static_cast<long>(taken_ + 1 + i);
        for (const Channel& c : channels_) {
            if (c.wide) {
                // Registers hold the low word first; the sample stream sends the high word first.
                buffer_.push_back(read(c.address + 1, at));
                buffer_.push_back(read(c.address, at));
            } else {
                buffer_.push_back(read(c.address, at));
            }
        }
    }
    taken_ = due;
}

std::vector<std::uint16_t> Sampler::Fetch() {
    std::vector<std::uint16_t> words;
    if (frameWords_ == 0) {
        return words;
    }
    // Cuts the limit to whole frames: 7-word frames give 77 * 7 = 539 words, not 540.
    const std::size_t whole = static_cast<std::size_t>(kMaxFetchWords / frameWords_ * frameWords_);
    const std::size_t count = buffer_.size() < whole ? buffer_.size() : whole;
    words.assign(buffer_.begin(), buffer_.begin() + static_cast<long>(count));
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<long>(count));
    return words;
}

}  // namespace sim

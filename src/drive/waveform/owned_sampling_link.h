#pragma once
// The sampling worker's link where the window runs: every request is a job on
// the link's thread. Whether the page is active and the link connected is
// checked when the job runs, so once the page has cleared pageActive no
// request of the worker can reach the line after the job under way.

#include <atomic>
#include <cstdint>

#include "drive/waveform/sampling_loop.h"
#include "link/link_owner.h"

class OwnedSamplingLink : public SamplingLink {
public:
    OwnedSamplingLink(LinkOwner& owner, const SamplingShared& shared,
                      const std::atomic<int>& connected)
        : owner_(owner), shared_(shared), connected_(connected) {}
    bool CheckLink() override;
    int FetchSamples(std::uint16_t* dest, int capacity) override;
    std::uint64_t LastFetchRun() const override { return lastRun_; }

private:
    bool Allowed(const LinkPort* port) const;

    LinkOwner& owner_;
    const SamplingShared& shared_;
    const std::atomic<int>& connected_;
    std::uint64_t lastRun_ = 0;
};

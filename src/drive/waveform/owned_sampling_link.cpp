#include "drive/waveform/owned_sampling_link.h"

bool OwnedSamplingLink::Allowed(const LinkPort* port) const {
    return port != nullptr && shared_.pageActive && connected_ != 0;
}

bool OwnedSamplingLink::CheckLink() {
    return owner_.Call(this, LinkOwner::Priority::Background, [this](LinkPort*& port) {
        if (!Allowed(port)) {
            return false;
        }
        std::uint16_t value = 0;
        return ReadRegisters(port, 0, 1, &value) == 1;
    });
}

int OwnedSamplingLink::FetchSamples(std::uint16_t* dest, int capacity) {
    return owner_.Call(this, LinkOwner::Priority::Background, [&](LinkPort*& port) {
        if (!Allowed(port)) {
            return -1;
        }
        // Read on the link thread, where a start bumps the run: the words of
        // this fetch belong to the run seen here.
        lastRun_ = shared_.run;
        return ReadSampleBlock(port, dest, capacity);
    });
}

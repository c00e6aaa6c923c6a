#include "sim/usb_adapter.h"

#include <algorithm>

namespace sim {

UsbAdapter::UsbAdapter(std::chrono::microseconds latency, std::chrono::microseconds jitter,
                       std::uint32_t seed, Clock::time_point start)
    : latency_(std::max(latency, std::chrono::microseconds(1))),
      jitter_(std::max(jitter, std::chrono::microseconds(0))),
      random_(seed),
      lastDelivery_(start) {}

UsbAdapter::Clock::time_point UsbAdapter::NextTick(Clock::time_point after) const {
    // Empty packets went out on every tick while nothing was held.
    if (after <= lastDelivery_) {
        return lastDelivery_ + latency_;
    }
    const auto periods = (after - lastDelivery_) / latency_;
    return lastDelivery_ + latency_ * (periods + 1);
}

UsbAdapter::Clock::time_point UsbAdapter::Jittered(Clock::time_point at) {
    if (jitter_.count() == 0) {
        return at;
    }
    std::uniform_int_distribution<long long> spread(0, jitter_.count());
    return at + std::chrono::microseconds(spread(random_));
}

std::vector<AdapterPacket> UsbAdapter::Deliver(const std::vector<Clock::time_point>& arrivals) {
    std::vector<AdapterPacket> packets;
    std::size_t held = 0;
    Clock::time_point tick{};
    auto send = [&](Clock::time_point at) {
        // A packet never overtakes the one before it.
        if (!packets.empty()) {
            at = std::max(at, packets.back().at);
        }
        packets.push_back({at, held});
        lastDelivery_ = at;
        held = 0;
    };
    for (const auto arrival : arrivals) {
        // A byte that comes just as the timer fires still goes with it.
        if (held > 0 && tick < arrival) {
            send(Jittered(tick));
        }
        if (held == 0) {
            tick = NextTick(arrival);
        }
        ++held;
        if (held == kAdapterPacketBytes) {
            send(arrival);
        }
    }
    if (held > 0) {
        send(Jittered(tick));
    }
    return packets;
}

}  // namespace sim

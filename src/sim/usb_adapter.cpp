/*
 * Models when the bytes of a reply reach the program through a buffering USB adapter. WireArrivals
 * gives each byte's completion time, Deliver groups those times into packets, and WritePackets
 * writes the matching slices of the reply at the packets' instants. The adapter keeps its last
 * delivery time and its random generator between calls, so the timing of one reply depends on the
 * replies before it.
 */
#include "sim/usb_adapter.h"

#include <algorithm>

#include "sim/pty_line.h"

namespace sim {

// Latency is kept at 1 µs or more because NextTick divides by it; a negative jitter becomes 0,
// which Jittered treats as none.
UsbAdapter::UsbAdapter(std::chrono::microseconds latency, std::chrono::microseconds jitter,
                       std::uint32_t seed, Clock::time_point start)
    : latency_(std::max(latency, std::chrono::microseconds(1))),
      jitter_(std::max(jitter, std::chrono::microseconds(0))),
      random_(seed),
      lastDelivery_(start) {}

// First tick strictly later than `after`, counted in whole periods from the last delivery. With 16
// ms latency, a last delivery at 0 and a byte at 20 ms, one period has passed and the tick is at
// 32 ms.
UsbAdapter::Clock::time_point UsbAdapter::NextTick(Clock::time_point after) const {
    // Empty packets went out on every tick while nothing was held.
    if (after <= lastDelivery_) {
        // Jitter can put a delivery later than the next byte's arrival. If a tick at 16 ms went
        // out at 19 ms and a byte came at 17 ms, that byte waits until 19 + 16 = 35 ms.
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

// `tick` only means something while `held` is above 0: it is set by the first byte of a packet and
// holds for the bytes that join it.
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
        // A full packet leaves with its 62nd byte, without waiting for the tick and without jitter
        // of its own. The next byte starts a new packet, with a tick counted from this delivery.
        if (held == kAdapterPacketBytes) {
            send(arrival);
        }
    }
    if (held > 0) {
        send(Jittered(tick));
    }
    return packets;
}

std::vector<UsbAdapter::Clock::time_point> WireArrivals(std::size_t count, int wireBaud,
                                                        UsbAdapter::Clock::time_point start) {
    // Ten bits per byte, in nanoseconds: 115200 baud gives 86805 ns. The first byte is complete
    // one byte time after `start`, hence i + 1 below.
    const auto byteTime = wireBaud > 0 ? std::chrono::nanoseconds(10'000'000'000LL / wireBaud)
                                       : std::chrono::nanoseconds(0);
    std::vector<UsbAdapter::Clock::time_point> arrivals(count);
    for (std::size_t i = 0; i < count; ++i) {
        arrivals[i] = start + std::chrono::duration_cast<UsbAdapter::Clock::duration>(
                                  byteTime * static_cast<long>(i + 1));
    }
    return arrivals;
}

bool WritePackets(PtyLine& line, const std::vector<std::uint8_t>& bytes,
                  const std::vector<AdapterPacket>& packets, int stopFd,
                  const std::function<bool(UsbAdapter::Clock::time_point)>& waitUntil) {
    // The wire's byte times are in the packets' instants already.
    std::size_t sent = 0;
    for (const AdapterPacket& packet : packets) {
        // The line is checked after the wait, since it may have closed in the meantime.
        if (!waitUntil(packet.at) || !line.IsOpen()) {
            return false;
        }
        // Slices are cut by running offset, so the packet counts must not add up to more than
        // bytes.size().
        const std::vector<std::uint8_t> part(
            bytes.begin() + static_cast<long>(sent),
            bytes.begin() + static_cast<long>(sent + packet.count));
        if (!line.Write(part, 0, packet.at, stopFd)) {
            return false;
        }
        sent += packet.count;
    }
    return true;
}

}  // namespace sim

#pragma once
// The program's side of a USB to RS-485 adapter: it does not pass a reply on
// byte by byte, but gathers the bytes and hands them over when its USB packet
// is full or its latency timer runs out. The timer restarts with every packet
// it sends, an empty one included, so an idle adapter ticks once per period.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace sim {

// Payload bytes of one USB packet of the common adapter chips.
inline constexpr std::size_t kAdapterPacketBytes = 62;

struct AdapterPacket {
    std::chrono::steady_clock::time_point at;  // when the program can read it
    std::size_t count = 0;                     // bytes, in order
};

class UsbAdapter {
public:
    using Clock = std::chrono::steady_clock;

    UsbAdapter(std::chrono::microseconds latency, std::chrono::microseconds jitter,
               std::uint32_t seed, Clock::time_point start);

    // Packets for bytes that are complete on the wire at `arrivals` (rising);
    // their counts add up to the number of arrivals. A held rest goes out when
    // the timer runs out after the last byte, plus a random share of the jitter.
    std::vector<AdapterPacket> Deliver(const std::vector<Clock::time_point>& arrivals);

private:
    Clock::time_point NextTick(Clock::time_point after) const;
    Clock::time_point Jittered(Clock::time_point at);

    std::chrono::microseconds latency_;
    std::chrono::microseconds jitter_;
    std::mt19937 random_;
    Clock::time_point lastDelivery_;
};

}  // namespace sim

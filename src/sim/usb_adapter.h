#pragma once
// The program's side of a USB to RS-485 adapter: it does not pass a reply on
// byte by byte, but gathers the bytes and hands them over when its USB packet
// is full or its latency timer runs out. The timer restarts with every packet
// it sends, an empty one included, so an idle adapter ticks once per period.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace sim {

class PtyLine;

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

// When each of `count` bytes is complete on a wire of `wireBaud` (10 bits a
// byte; 0: all at once) whose first byte starts at `start`.
std::vector<UsbAdapter::Clock::time_point> WireArrivals(std::size_t count, int wireBaud,
                                                        UsbAdapter::Clock::time_point start);

// Writes `bytes` to the program in `packets`, each at its instant; `waitUntil`
// sleeps until then and says false when the drive stops. False when writing
// ended early.
bool WritePackets(PtyLine& line, const std::vector<std::uint8_t>& bytes,
                  const std::vector<AdapterPacket>& packets, int stopFd,
                  const std::function<bool(UsbAdapter::Clock::time_point)>& waitUntil);

}  // namespace sim

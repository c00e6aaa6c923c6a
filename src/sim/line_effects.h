#pragma once
// What the line does to the simulated drive's bytes and timing.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

// What a receiver sampling at the wrong rate makes of bytes: fixed, so a run
// repeats.
inline std::vector<std::uint8_t> Garble(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> out(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out[i] = static_cast<std::uint8_t>(((bytes[i] * 167U) + 0x5BU + i) ^ 0xA5U);
    }
    return out;
}

// The silence a master keeps after a reply before its next request: 42 bit
// times, never less than 1.75 ms.
inline std::chrono::nanoseconds MasterSilence(int baud) {
    constexpr std::chrono::nanoseconds kMinimum(1750000);
    if (baud <= 0) {
        return kMinimum;
    }
    return std::max(kMinimum, std::chrono::nanoseconds(42LL * 1000000000LL / baud));
}

}  // namespace sim

#pragma once
// Colours as 32-bit values laid out 0x00BBGGRR, the layout the waveform file stores.

#include <cstdint>

constexpr std::uint32_t MakeColorRef(int r, int g, int b) {
    return static_cast<std::uint32_t>(r & 0xFF) | (static_cast<std::uint32_t>(g & 0xFF) << 8) |
           (static_cast<std::uint32_t>(b & 0xFF) << 16);
}
constexpr int ColorRed(std::uint32_t c) {
    return static_cast<int>(c & 0xFF);
}
constexpr int ColorGreen(std::uint32_t c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int ColorBlue(std::uint32_t c) {
    return static_cast<int>((c >> 16) & 0xFF);
}

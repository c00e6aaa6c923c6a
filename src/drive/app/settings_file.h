#pragma once
// system.ini: exactly 12 bytes, three little-endian int32 (port, baud, station).

#include <cstdint>
#include <filesystem>

struct SerialSelections {
    std::int32_t portIndex = 0;
    std::int32_t baudIndex = 0;
    std::int32_t stationIndex = 0;
};

// Missing, unreadable or shorter than 12 bytes: 0, 0, 0.
SerialSelections LoadSettings(const std::filesystem::path& path);
// Written through a temporary file and a rename; returns false on failure
// (callers stay silent about it).
bool SaveSettings(const std::filesystem::path& path, const SerialSelections& s);

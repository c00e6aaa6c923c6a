#pragma once
// Modbus RTU CRC-16: polynomial 0xA001 (reflected 0x8005), initial value 0xFFFF,
// sent low byte first.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

std::uint16_t Crc16(const std::uint8_t* data, std::size_t size);

// Appends the CRC of everything already in `frame`, low byte first.
void AppendCrc(std::vector<std::uint8_t>& frame);

// True when the last two bytes of the frame are the CRC of the bytes before them.
bool CrcMatches(const std::uint8_t* frame, std::size_t size);

}  // namespace sim

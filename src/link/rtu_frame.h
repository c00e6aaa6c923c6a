#pragma once
// Modbus RTU framing: the CRC and how long a reply is, judged from its first
// bytes as they arrive.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace rtu {

// The longest reply we accept: a 0x55/0x66 block of 1086 data bytes plus
// station, function code, 16-bit byte count and CRC.
inline constexpr std::size_t kReplyBufferSize = 1092;
inline constexpr std::size_t kMaxBlockByteCount = kReplyBufferSize - 6;

// CRC-16/MODBUS (reflected 0xA001, start 0xFFFF); sent low byte first.
std::uint16_t Crc16(std::span<const std::uint8_t> bytes);
void AppendCrc(std::vector<std::uint8_t>& frame);
// True when the last two bytes are the CRC of the ones before.
bool CrcMatches(std::span<const std::uint8_t> frame);

// What the first `have` bytes of a reply say about its total length.
struct ReplySize {
    std::size_t total = 0;  // bytes needed so far (grows as headers arrive)
    bool tooLong = false;   // a block byte count above kMaxBlockByteCount
};
ReplySize SizeReply(const std::uint8_t* bytes, std::size_t have);

}  // namespace rtu

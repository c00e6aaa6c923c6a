/*
 * Computes the CRC that closes a frame and tells from a reply's first bytes how long it will be.
 * AppendCrc and CrcMatches share Crc16 and the same byte order. SizeReply keeps no state: it is
 * called again as bytes arrive, until its total is no more than what is there.
 */
#include "link/rtu_frame.h"

#include "base/register_map.h"

namespace rtu {

std::uint16_t Crc16(std::span<const std::uint8_t> bytes) {
    std::uint16_t crc = 0xFFFF;
    for (std::uint8_t b : bytes) {
        crc ^= b;
        for (int i = 0; i < 8; ++i) {
            crc = (crc & 1U) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001U)
                                  : static_cast<std::uint16_t>(crc >> 1);
        }
    }
    return crc;
}

void AppendCrc(std::vector<std::uint8_t>& frame) {
    std::uint16_t crc = Crc16(frame);
    // A CRC of 0x1234 goes out as 0x34, 0x12.
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
}

bool CrcMatches(std::span<const std::uint8_t> frame) {
    // Also keeps size() - 2 below from wrapping round on a shorter frame.
    if (frame.size() < 3) {
        return false;
    }
    std::uint16_t crc = Crc16(frame.first(frame.size() - 2));
    return frame[frame.size() - 2] == (crc & 0xFF) && frame[frame.size() - 1] == (crc >> 8);
}

// Reads no byte at or beyond have, so the buffer may still be unfilled.
ReplySize SizeReply(const std::uint8_t* bytes, std::size_t have) {
    constexpr std::size_t kCrc = 2;
    if (have < 2) {
        return {2, false};
    }
    const std::uint8_t function = bytes[1];
    if ((function & 0x80) != 0) {
        return {3 + kCrc, false};  // exception: station, function | 0x80, code
    }
    switch (function) {
        case 0x01:
        case 0x02:
        case 0x03:
        case 0x04:
        case 0x11:
        case 0x17:
            // Reads carry an 8-bit byte count at offset 2.
            if (have < 3) {
                return {3, false};
            }
            // At most 3 + 255 + 2 = 260 bytes, well within the reply buffer, so no limit check is
            // needed.
            return {3 + static_cast<std::size_t>(bytes[2]) + kCrc, false};
        case 0x05:
        case 0x06:
        case 0x0F:
        case 0x10:
            return {6 + kCrc, false};  // echo of address and value/count
        case 0x16:
            return {8 + kCrc, false};
        case regmap::kFcSampleBlock:
        case regmap::kFcSpectrumBlock: {
            // The drive's block replies carry a 16-bit byte count.
            if (have < 4) {
                return {4, false};
            }
            // High byte first: 0x04, 0x3E gives 1086, the largest count accepted, and a total of
            // 1092.
            std::size_t count = (static_cast<std::size_t>(bytes[2]) << 8) | bytes[3];
            if (count > kMaxBlockByteCount) {
                return {4, true};
            }
            return {4 + count + kCrc, false};
        }
        default:
            // Unknown codes are sized like an exception reply, as the library does.
            return {3 + kCrc, false};
    }
}

}  // namespace rtu

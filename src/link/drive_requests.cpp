// The drive's own block requests (0x55 samples, 0x66 spectrum) and the
// sampling setup write.
#include <vector>

#include "base/register_map.h"
#include "link/link_requests_ex.h"
#include "link/modbus_link.h"
#include "link/rtu_transaction.h"

namespace {

// Shared path of both block reads: sends the request and lets DecodeBlockReply check the reply and
// fill `dest`. The request must already hold station and function code, as its second byte is read
// here.
int ReadBlock(LinkPort* ctx, std::vector<std::uint8_t> request, std::uint16_t* dest, int capacity) {
    if (ctx == nullptr || dest == nullptr || capacity < 0) {
        return -1;
    }
    // Taken before the request is moved into Exchange, because the decoder still needs it
    // afterwards.
    const std::uint8_t function = request[1];
    return rtu::Exchange(ctx, std::move(request), nullptr, [&](const rtu::Reply& r) {
        return rtu::DecodeBlockReply(r.bytes.data(), r.length, function, dest, capacity);
    });
}

}  // namespace

namespace rtu {

// Returns the number of words stored, or -1 with `dest` untouched, since every check comes before
// the copy.
int DecodeBlockReply(const std::uint8_t* reply, std::size_t length, std::uint8_t function,
                     std::uint16_t* dest, int capacity) {
    if (length < 6 || reply[1] != function) {
        return -1;  // exception replies and foreign function codes alike
    }
    // The byte count is 16 bits, high byte first. Four bytes precede the data and two CRC bytes
    // follow, so 256 words mean a count of 512 (0x02 0x00) and a length of 518.
    const std::size_t count = (static_cast<std::size_t>(reply[2]) << 8) | reply[3];
    if (length != count + 6) {
        return -1;
    }
    // An odd count leaves its last byte unused.
    const std::size_t words = count / 2;
    if (words > static_cast<std::size_t>(capacity)) {
        return -1;  // refuse before copying anything
    }
    for (std::size_t k = 0; k < words; ++k) {
        dest[k] = static_cast<std::uint16_t>((reply[4 + 2 * k] << 8) | reply[5 + 2 * k]);
    }
    return static_cast<int>(words);
}

}  // namespace rtu

int ReadSampleBlock(LinkPort* ctx, std::uint16_t* dest, int capacity) {
    // Checked here as well as in ReadBlock, because LinkStation uses the port before ReadBlock is
    // reached.
    if (ctx == nullptr) {
        return -1;
    }
    std::vector<std::uint8_t> request{static_cast<std::uint8_t>(LinkStation(ctx)),
                                      regmap::kFcSampleBlock};
    return ReadBlock(ctx, std::move(request), dest, capacity);
}

// Differs from the sample read in its function code and the six fixed bytes after it; the reply is
// decoded the same way.
int ReadSpectrumBlock(LinkPort* ctx, std::uint16_t* dest, int capacity) {
    if (ctx == nullptr) {
        return -1;
    }
    std::vector<std::uint8_t> request{static_cast<std::uint8_t>(LinkStation(ctx)),
                                      regmap::kFcSpectrumBlock,
                                      0x08,
                                      0x00,
                                      0x00,
                                      0x09,
                                      0x00,
                                      0x00};
    return ReadBlock(ctx, std::move(request), dest, capacity);
}

int WriteSampleSetup(LinkPort* ctx, const std::uint16_t words[8], int& code) {
    return WriteRegistersEx(ctx, regmap::kSampleSetup, regmap::kSampleSetupCount, words, code);
}

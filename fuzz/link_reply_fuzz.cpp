// Any byte stream as the drive's answer: the reply receiver must stay inside
// its buffer, stop at the announced end and hand the decoder only what fits.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "link/link_requests_ex.h"
#include "link/reply_receiver.h"
#include "link/rtu_frame.h"
#include "link/rtu_transaction.h"

namespace {

// Serves the input in chunks of varying size; when it runs out the line is
// silent (a time-out), as a real line would be.
class FuzzSource : public rtu::ByteSource {
public:
    FuzzSource(const std::uint8_t* data, std::size_t size, std::uint8_t chunking)
        : data_(data), size_(size), chunking_(chunking) {}
    long Read(std::uint8_t* dest, std::size_t max, std::chrono::microseconds) override {
        if (pos_ >= size_) {
            return 0;
        }
        std::size_t chunk = 1 + (chunking_ + pos_) % 7;
        if (chunking_ & 0x80) {
            chunk = max;
        }
        std::size_t n = std::min({chunk, max, size_ - pos_});
        for (std::size_t i = 0; i < n; ++i) {
            dest[i] = data_[pos_ + i];
        }
        pos_ += n;
        return static_cast<long>(n);
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::uint8_t chunking_;
    std::size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::uint8_t function = (data[0] & 1) != 0 ? 0x66 : 0x55;
    const int capacity = (data[0] >> 1) * 5;  // 0..635 words, around the real sizes
    FuzzSource source(data + 2, size - 2, data[1]);
    rtu::Reply reply;
    auto got = rtu::ReceiveReply(source, {}, reply.bytes.data());
    reply.length = got.length;
    if (got.length > rtu::kReplyBufferSize) {
        std::abort();
    }
    if (got.status == rtu::ReceiveStatus::TooLong && got.length != 4) {
        std::abort();  // refused as soon as the count was known
    }
    if (got.status == rtu::ReceiveStatus::Complete) {
        if (rtu::SizeReply(reply.bytes.data(), got.length).total != got.length) {
            std::abort();
        }
        if (rtu::CrcMatches(std::span<const std::uint8_t>(reply.bytes.data(), got.length))) {
            std::array<std::uint16_t, 640> dest{};
            int words = rtu::DecodeBlockReply(reply.bytes.data(), got.length, function, dest.data(),
                                              capacity);
            if (words > capacity) {
                std::abort();
            }
        }
    }
    int code = rtu::ThirdByteCode(reply);
    if (code < 0 || code > 255) {
        std::abort();
    }
    return 0;
}

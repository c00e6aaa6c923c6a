/*
 * Buffers received bytes with their arrival times and cuts them into frames. Push appends at the
 * tail; Next compares the head with the length its function code implies and lets Take remove what
 * can be cut. One Push can complete several frames, so Next has to be called until it returns
 * nothing.
 */
#include "sim/rtu_framer.h"

#include "sim/rtu_crc.h"

namespace sim {

int RtuFramer::ExpectedLength(const std::uint8_t* data, std::size_t available) {
    if (available < 2) {
        return 0;
    }
    switch (data[1]) {
        case 0x01:
        case 0x02:
        case 0x03:
        case 0x04:
        case 0x05:
        case 0x06:
            return 8;
        case 0x0F:
        case 0x10:
            // station, code, address, count, byte count, data, CRC
            return available < 7 ? 0 : 9 + data[6];
        case 0x55:
            return 4;
        case 0x66:
            return 10;
        default:
            return -1;
    }
}

void RtuFramer::Push(const std::uint8_t* data, std::size_t size, SteadyTime at) {
    pending_.insert(pending_.end(), data, data + size);
    // One time per byte keeps arrival_ in step with pending_; Take relies on that for the frame's
    // first and last times.
    arrival_.insert(arrival_.end(), size, at);
    if (size > 0) {
        lastByte_ = at;
    }
}

ReceivedFrame RtuFramer::Take(std::size_t count, bool crcOk, bool skipped) {
    ReceivedFrame frame;
    frame.bytes.assign(pending_.begin(), pending_.begin() + static_cast<long>(count));
    frame.firstByte = arrival_.front();
    frame.lastByte = arrival_[count - 1];
    frame.crcOk = crcOk;
    frame.skipped = skipped;
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(count));
    arrival_.erase(arrival_.begin(), arrival_.begin() + static_cast<long>(count));
    return frame;
}

std::optional<ReceivedFrame> RtuFramer::Next(bool silence) {
    const std::size_t n = pending_.size();
    if (n == 0) {
        return std::nullopt;
    }
    const int length = ExpectedLength(pending_.data(), n);
    if (length > 0 && n >= static_cast<std::size_t>(length) &&
        CrcMatches(pending_.data(), static_cast<std::size_t>(length))) {
        return Take(static_cast<std::size_t>(length), true, false);
    }
    const bool headIsBad = length < 0 || (length > 0 && n >= static_cast<std::size_t>(length));
    if (headIsBad) {
        // A good request may follow garbage without a pause; find it.
        for (std::size_t k = 1; k < n; ++k) {
            const int next = ExpectedLength(pending_.data() + k, n - k);
            if (next > 0 && n - k >= static_cast<std::size_t>(next) &&
                CrcMatches(pending_.data() + k, static_cast<std::size_t>(next))) {
                // Only the k garbage bytes are handed out; the good request now heads the buffer
                // and comes with the next call.
                return Take(k, false, true);
            }
        }
    }
    if (silence || n >= kMaxPending) {
        // A known function code that gets here is cut short or has a bad CRC, so crcOk is false.
        // An unknown code has no length to go by, so its CRC is tested over everything pending.
        return Take(n, length < 0 && CrcMatches(pending_.data(), n), false);
    }
    return std::nullopt;
}

}  // namespace sim

/*
 * Collects a reply in steps, asking the source only for bytes SizeReply can already account for
 * and sizing again after each arrival.
 */
#include "link/reply_receiver.h"

#include "link/rtu_frame.h"

namespace rtu {

ReceiveResult ReceiveReply(ByteSource& source, const ReplyTimeouts& timeouts,
                           std::uint8_t* buffer) {
    ReceiveResult result;
    // For a function 0x03 reply with byte count 4, need grows from 2 to 3 to 9.
    std::size_t need = SizeReply(buffer, 0).total;
    while (result.length < need) {
        // The byte time-out starts afresh with each read, so it limits pauses, not the whole
        // reply.
        auto wait = result.length == 0 ? timeouts.response : timeouts.byte;
        long got = source.Read(buffer + result.length, need - result.length, wait);
        if (got == 0) {
            result.status = ReceiveStatus::Timeout;
            return result;
        }
        if (got < 0) {
            result.status = ReceiveStatus::LineError;
            return result;
        }
        result.length += static_cast<std::size_t>(got);
        result.end = std::chrono::steady_clock::now();
        ReplySize size = SizeReply(buffer, result.length);
        if (size.tooLong) {
            result.status = ReceiveStatus::TooLong;
            return result;
        }
        need = size.total;
    }
    result.status = ReceiveStatus::Complete;
    return result;
}

}  // namespace rtu

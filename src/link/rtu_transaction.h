#pragma once
// One request and its reply on the link's serial descriptor. The library only
// opens the port; every request goes through here so all of them flush stale
// input, keep the inter-frame gap and hand back the raw reply on failure.

#include <modbus/modbus.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "link/reply_receiver.h"
#include "link/rtu_frame.h"

namespace rtu {

struct Reply {
    std::array<std::uint8_t, kReplyBufferSize> bytes{};
    std::size_t length = 0;  // as received, also when the request failed
};

enum class TxStatus {
    Ok,          // complete reply from the addressed station with a good CRC
    SendFailed,  // nothing (or not all) went out; no reply was waited for
    NoReply,     // time-out, line error or an over-long block
    Rejected,    // complete but bad CRC or not from the addressed station
};

// 42 bit times at `baud`, never less than 1.75 ms.
std::chrono::nanoseconds InterFrameGap(int baud);
// Busy-waits on the steady clock until more than `gap` has passed since `end`.
void WaitGap(std::chrono::steady_clock::time_point end, std::chrono::nanoseconds gap);

// The context's current time-outs, so a caller's raised values apply.
ReplyTimeouts TimeoutsOf(modbus_t* ctx);
// Discards whatever the line has received but nobody read.
void FlushLine(modbus_t* ctx);

// Flushes, sends `request` (CRC appended here), receives, keeps the gap after a
// complete reply, then checks the CRC and the station. Flushes again on failure.
TxStatus Transact(modbus_t* ctx, std::vector<std::uint8_t> request, Reply& reply);

// The exception-code rule: the third byte of the reply as received, 0 when
// fewer than three bytes arrived.
inline int ThirdByteCode(const Reply& reply) {
    return reply.length >= 3 ? reply.bytes[2] : 0;
}

// Runs a request and lets `accept` judge the checked reply: it returns the
// operation's result (>= 0) or -1 to reject. On any failure after sending,
// `*code` (when given) gets the third-byte code; when sending failed it is left.
template <typename Accept>
int Exchange(modbus_t* ctx, std::vector<std::uint8_t> request, int* code, Accept&& accept) {
    Reply reply;
    TxStatus status = Transact(ctx, std::move(request), reply);
    if (status == TxStatus::SendFailed) {
        return -1;
    }
    int result = status == TxStatus::Ok ? accept(reply) : -1;
    if (result < 0) {
        if (status == TxStatus::Ok) {
            FlushLine(ctx);
        }
        if (code != nullptr) {
            *code = ThirdByteCode(reply);
        }
        return -1;
    }
    return result;
}

inline void PutWord(std::vector<std::uint8_t>& frame, int value) {
    frame.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

inline int WordAt(const Reply& reply, std::size_t offset) {
    return (reply.bytes[offset] << 8) | reply.bytes[offset + 1];
}

}  // namespace rtu

#pragma once
// One request and its reply on the link's line. Every request goes through
// here so all of them flush stale input, keep the inter-frame gap and hand
// back the raw reply on failure.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "link/byte_line.h"
#include "link/modbus_link.h"
#include "link/reply_receiver.h"
#include "link/rtu_frame.h"

namespace rtu {

struct Reply {
    std::array<std::uint8_t, kReplyBufferSize> bytes{};
    std::size_t length = 0;                     // as received, also when the request failed
    std::chrono::steady_clock::time_point end;  // when its last byte came
};

enum class TxStatus {
    Ok,          // complete reply from the addressed station with a good CRC
    SendFailed,  // nothing (or not all) went out; no reply was waited for
    NoReply,     // time-out, line error or an over-long block
    Rejected,    // complete but bad CRC or not from the addressed station
    Unfit,       // a good frame that answers no request sent now: a late reply
    TooLate,     // the drive answers later than the link waits for a reply
    Noisy,       // the line never fell silent before the request
};

// What the last request of this thread came to, so that a failure can be
// explained in words and not only by a code.
struct TxRecord {
    TxStatus status = TxStatus::Ok;
    int station = 0;          // the station addressed
    int repliedStation = -1;  // the station byte of a rejected reply
    bool crcFailed = false;   // a rejected reply whose CRC did not match
    long long responseMs = 0;
    long long lateMs = 0;  // how late the latest late reply came (TooLate)
};
const TxRecord& LastTx();
// Makes `tx` this thread's last request: what a job did on the link's thread
// is then explained on the thread that waited for it.
void AdoptTx(const TxRecord& tx);
// Empty for a request that got its reply (a drive's exception included).
std::string TxFailureWords(const TxRecord& tx);
// The cause after "代码解析:": the drive's exception text when the drive
// answered, else what happened on the line (the code of a reply that failed
// its check is no code of the drive's).
std::u16string FailureCauseText(int code, const TxRecord& tx);

// 42 bit times at `baud`, never less than 1.75 ms.
std::chrono::nanoseconds InterFrameGap(int baud);
// Returns once more than `gap` has passed since `end` on the steady clock;
// sleeps most of it and spins only the last fraction of a millisecond.
void WaitGap(std::chrono::steady_clock::time_point end, std::chrono::nanoseconds gap);

// How long the line must stay silent before a failed request counts as over.
std::chrono::microseconds DrainGuard(const ReplyTimeouts& timeouts);
// Reads and discards until the line has been silent for `guard`; false when the
// line failed or never fell silent (what came is discarded either way).
bool DrainLine(ByteLine& line, std::chrono::microseconds guard);
// A complete reply that the request's caller found not to fit (another
// function, count or echo): it is counted as a late reply, never used, and
// the reply owed to the request may still come, so the next request waits
// for it as after a time-out.
void DiscardUnfit(LinkPort* ctx);

// Waits out, now, the replies the station may still owe (see
// late_reply_guard.h), so that the next request goes at once: for a caller
// that must know when the drive takes it. False when the line did not settle.
bool SettleLink(LinkPort* ctx);

// The context's current time-outs, so a caller's raised values apply.
ReplyTimeouts TimeoutsOf(const LinkPort* ctx);

// Settles the line (see late_reply_guard.h), sends `request` (CRC appended
// here), receives, keeps the gap after a complete reply, then checks the CRC
// and the station. After a failure the reply may still come: the next request
// first waits it out, so a late reply never answers another request.
TxStatus Transact(LinkPort* ctx, std::vector<std::uint8_t> request, Reply& reply);

// The exception-code rule: the third byte of the reply as received, 0 when
// fewer than three bytes arrived.
inline int ThirdByteCode(const Reply& reply) {
    return reply.length >= 3 ? reply.bytes[2] : 0;
}

// The drive's exception reply to a request with `function`.
inline bool IsExceptionReply(const Reply& reply, std::uint8_t function) {
    return reply.length == 5 && reply.bytes[1] == (function | 0x80);
}

// Runs a request and lets `accept` judge the checked reply: it returns the
// operation's result (>= 0) or -1 to reject. On any failure after sending,
// `*code` (when given) gets the third-byte code; when sending failed it is left.
template <typename Accept>
int Exchange(LinkPort* ctx, std::vector<std::uint8_t> request, int* code, Accept&& accept) {
    const std::uint8_t function = request.size() > 1 ? request[1] : 0;
    Reply reply;
    TxStatus status = Transact(ctx, std::move(request), reply);
    if (status == TxStatus::SendFailed) {
        return -1;
    }
    int result = status == TxStatus::Ok ? accept(reply) : -1;
    if (result < 0) {
        // The drive's refusal ends the exchange; any other reply that does
        // not fit may be one of several on the line.
        if (status == TxStatus::Ok && !IsExceptionReply(reply, function)) {
            DiscardUnfit(ctx);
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

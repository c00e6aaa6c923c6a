#include "link/rtu_transaction.h"

#include <algorithm>
#include <string>
#include <thread>

#include "link/late_reply_guard.h"
#include "link/line_stats.h"
#include "link/modbus_link.h"
#include "link/traffic_log.h"

namespace rtu {

namespace {

using Clock = std::chrono::steady_clock;

std::u16string Utf16Number(int value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

}  // namespace

std::chrono::nanoseconds InterFrameGap(int baud) {
    constexpr std::chrono::nanoseconds kMinimum(1750000);
    if (baud <= 0) {
        return kMinimum;
    }
    std::chrono::nanoseconds gap(42LL * 1000000000LL / baud);
    return gap < kMinimum ? kMinimum : gap;
}

void WaitGap(Clock::time_point end, std::chrono::nanoseconds gap) {
    // Sleep through most of the gap and spin only its last fraction: a sleep
    // alone can overshoot by a scheduler tick, a spin alone burns a core while
    // the sampling loop fetches back to back.
    constexpr std::chrono::microseconds kSpin(200);
    const auto wake = end + gap - kSpin;
    if (Clock::now() < wake) {
        std::this_thread::sleep_until(wake);
    }
    while (Clock::now() - end <= gap) {
    }
}

std::chrono::microseconds DrainGuard(const ReplyTimeouts& timeouts) {
    // A reply that missed its time-out usually follows within the same span
    // again; longer than half a second would stall every failed request.
    constexpr std::chrono::microseconds kMin(20000);
    constexpr std::chrono::microseconds kMax(500000);
    return std::clamp(timeouts.response, kMin, kMax);
}

bool DrainLine(ByteLine& line, std::chrono::microseconds guard) {
    // A line that never falls silent is not a drive answering late; give up
    // on it rather than hold the caller for ever.
    constexpr auto kLongest = std::chrono::seconds(3);
    const auto giveUp = Clock::now() + kLongest;
    std::uint8_t scratch[256];
    std::vector<std::uint8_t> seen;  // for the traffic log
    bool silent = false;
    while (Clock::now() < giveUp) {
        const long got = line.Read(scratch, sizeof scratch, guard);
        if (got <= 0) {
            silent = got == 0;
            break;
        }
        seen.insert(seen.end(), scratch, scratch + got);
    }
    traffic::NoteDrained(seen.data(), seen.size());
    if (!silent && Clock::now() >= giveUp) {
        line.FlushInput();
    }
    return silent;
}

namespace {

thread_local TxRecord lastTx;

}  // namespace

void DiscardUnfit(LinkPort* ctx) {
    if (ctx == nullptr) {
        return;
    }
    CountLateReply();
    OweReply(ctx->late, ctx->late.lastSent, lastTx.station);
    lastTx.status = TxStatus::Unfit;
}

bool SettleLink(LinkPort* ctx) {
    if (ctx == nullptr || ctx->line == nullptr) {
        return false;
    }
    const ReplyTimeouts timeouts = TimeoutsOf(ctx);
    return SettleLine(*ctx->line, ctx->late, ctx->station, timeouts.response, DrainGuard(timeouts),
                      InterFrameGap(lastBaudRate))
               .outcome == SettleOutcome::Clear;
}

ReplyTimeouts TimeoutsOf(const LinkPort* ctx) {
    ReplyTimeouts t;
    if (ctx == nullptr) {
        return t;
    }
    t.response = ctx->timeouts.response;
    // A zero byte time-out means "none": the response time-out then governs
    // the whole reply.
    t.byte = ctx->timeouts.byte.count() > 0 ? ctx->timeouts.byte : t.response;
    return t;
}

namespace {

TxStatus TransactOnce(LinkPort* ctx, std::vector<std::uint8_t> request, Reply& reply,
                      TxRecord& record) {
    reply.length = 0;
    if (ctx == nullptr || ctx->line == nullptr || request.empty() ||
        (ctx->cancel != nullptr && ctx->cancel->load())) {
        return TxStatus::SendFailed;
    }
    ByteLine& line = *ctx->line;
    const ReplyTimeouts timeouts = TimeoutsOf(ctx);
    // A reply that came, or may still come, after its time-out must not
    // answer this request.
    const Settle settle = SettleLine(line, ctx->late, request[0], timeouts.response,
                                     DrainGuard(timeouts), InterFrameGap(lastBaudRate));
    if (settle.outcome != SettleOutcome::Clear) {
        record.lateMs = settle.lateMs;
        return settle.outcome == SettleOutcome::TooLate ? TxStatus::TooLate : TxStatus::Noisy;
    }
    line.FlushInput();
    const std::uint8_t station = request[0];
    AppendCrc(request);
    const auto sent = Clock::now();
    if (!line.Write(request.data(), request.size(), std::chrono::seconds(2))) {
        line.FlushInput();
        return TxStatus::SendFailed;
    }
    NoteSent(ctx->late, sent);
    CountRequest();
    ReceiveResult got = ReceiveReply(line, timeouts, reply.bytes.data());
    reply.length = got.length;
    reply.end = got.end;
    if (got.status == ReceiveStatus::LineError) {
        CountOutcome(LineOutcome::Timeout, 0, {});
        return TxStatus::NoReply;  // the device is gone; nothing more will come
    }
    if (got.status != ReceiveStatus::Complete) {
        // A block count no reply can have is a garbled byte, not a late one.
        CountOutcome(
            got.status == ReceiveStatus::TooLong ? LineOutcome::CrcFailure : LineOutcome::Timeout,
            0, {});
        // The reply (or its rest) may still be on its way: the next request
        // must not take it for its own answer.
        OweReply(ctx->late, sent, station);
        return TxStatus::NoReply;
    }
    // The gap follows every complete reply, also one whose CRC then fails.
    WaitGap(got.end, InterFrameGap(lastBaudRate));
    const bool crcOk = CrcMatches(std::span<const std::uint8_t>(reply.bytes.data(), reply.length));
    if (!crcOk || reply.bytes[0] != station) {
        CountOutcome(crcOk ? LineOutcome::OtherStation : LineOutcome::CrcFailure, 0, {});
        OweReply(ctx->late, sent, station);
        return TxStatus::Rejected;
    }
    // Another frame right behind the reply: one of the two answers an earlier
    // request, and which one cannot be told. On a line that has been well this
    // is a single look; for a while after a failure it listens a few frame
    // gaps, which is how soon a drive sends the replies it had queued.
    const auto trailing =
        Clock::now() < ctx->late.suspectUntil
            ? std::chrono::duration_cast<std::chrono::microseconds>(4 * InterFrameGap(lastBaudRate))
            : std::chrono::microseconds(0);
    std::uint8_t behind[64];
    if (line.Read(behind, sizeof behind, trailing) > 0) {
        CountLateReply();
        OweReply(ctx->late, sent, station);
        return TxStatus::Unfit;
    }
    const auto roundTrip = std::chrono::duration_cast<std::chrono::microseconds>(got.end - sent);
    if (IsExceptionReply(reply, request[1])) {
        CountOutcome(LineOutcome::Exception, reply.bytes[2], roundTrip);
    } else {
        CountOutcome(LineOutcome::Reply, 0, roundTrip);
    }
    return TxStatus::Ok;
}

}  // namespace

TxStatus Transact(LinkPort* ctx, std::vector<std::uint8_t> request, Reply& reply) {
    TxRecord record;
    record.station = request.empty() ? 0 : request[0];
    record.responseMs =
        ctx != nullptr ? static_cast<long long>(TimeoutsOf(ctx).response.count() / 1000) : 0;
    traffic::Exchange trace(request);
    record.status = TransactOnce(ctx, std::move(request), reply, record);
    if (record.status == TxStatus::Rejected) {
        record.crcFailed =
            !CrcMatches(std::span<const std::uint8_t>(reply.bytes.data(), reply.length));
        record.repliedStation = reply.bytes[0];
    }
    if (ctx != nullptr && ctx->line != nullptr) {
        trace.Finish(record, reply);  // nothing went out without a line
    }
    lastTx = record;
    return record.status;
}

std::u16string FailureCauseText(int code, const TxRecord& tx) {
    switch (tx.status) {
        case TxStatus::Ok:
            return ExceptionCodeText(code);
        case TxStatus::SendFailed:
            return u"请求未能发出（串口设备是否仍在？）";
        case TxStatus::NoReply:
            return u"超时无应答";
        case TxStatus::Rejected:
            if (tx.crcFailed) {
                return u"应答CRC校验失败（线路干扰或波特率不符）";
            }
            return u"应答来自站号" + Utf16Number(tx.repliedStation) + u"，而非站号" +
                   Utf16Number(tx.station);
        case TxStatus::Unfit:
            return u"应答与请求不符（迟到的应答或回显不符），已丢弃";
        case TxStatus::TooLate:
            return u"驱动器应答迟到" + Utf16Number(static_cast<int>(tx.lateMs)) +
                   u" ms，超过等待时限";
        case TxStatus::Noisy:
            return u"请求前线路未静默（干扰或其他设备在发送）";
    }
    return {};
}

const TxRecord& LastTx() {
    return lastTx;
}

void AdoptTx(const TxRecord& tx) {
    lastTx = tx;
}

std::string TxFailureWords(const TxRecord& tx) {
    switch (tx.status) {
        case TxStatus::Ok:
            return {};
        case TxStatus::SendFailed:
            return "the request could not be sent (is the serial device still there?)";
        case TxStatus::NoReply:
            return "no reply from station " + std::to_string(tx.station) + " within " +
                   std::to_string(tx.responseMs) +
                   " ms (check station, baud rate, wiring, or raise --timeout)";
        case TxStatus::Unfit:
            return "the reply did not fit the request (a late reply to an earlier request, or "
                   "an echo that differs from what was sent); it was discarded";
        case TxStatus::TooLate:
            return "the drive answers " + std::to_string(tx.lateMs) +
                   " ms after a request, later than the link waits for a reply (" +
                   std::to_string(kLongestLateWait.count()) +
                   " ms); its replies cannot be told apart";
        case TxStatus::Noisy:
            return "the line did not fall silent before the request (noise, or another device "
                   "sending)";
        case TxStatus::Rejected:
            if (tx.crcFailed) {
                return "a reply came but failed its CRC check (noise on the line, or another "
                       "baud rate)";
            }
            return "the reply came from station " + std::to_string(tx.repliedStation) +
                   ", not from station " + std::to_string(tx.station) +
                   " (two drives with one station number?)";
    }
    return {};
}

}  // namespace rtu

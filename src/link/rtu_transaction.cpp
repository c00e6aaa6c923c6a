#include "link/rtu_transaction.h"

#include <algorithm>
#include <string>
#include <thread>

#include "link/line_stats.h"
#include "link/modbus_link.h"
#include "link/traffic_log.h"

namespace rtu {

namespace {

using Clock = std::chrono::steady_clock;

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

void Abandon(LinkPort* ctx) {
    if (ctx != nullptr && ctx->line != nullptr) {
        DrainLine(*ctx->line, DrainGuard(TimeoutsOf(ctx)));
    }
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

thread_local TxRecord lastTx;

TxStatus TransactOnce(LinkPort* ctx, std::vector<std::uint8_t> request, Reply& reply) {
    reply.length = 0;
    if (ctx == nullptr || ctx->line == nullptr || request.empty() ||
        (ctx->cancel != nullptr && ctx->cancel->load())) {
        return TxStatus::SendFailed;
    }
    ByteLine& line = *ctx->line;
    // A reply that came after its time-out must not answer this request.
    line.FlushInput();
    const std::uint8_t station = request[0];
    AppendCrc(request);
    const auto sent = Clock::now();
    if (!line.Write(request.data(), request.size(), std::chrono::seconds(2))) {
        line.FlushInput();
        return TxStatus::SendFailed;
    }
    CountRequest();
    const ReplyTimeouts timeouts = TimeoutsOf(ctx);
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
        DrainLine(line, DrainGuard(timeouts));
        return TxStatus::NoReply;
    }
    // The gap follows every complete reply, also one whose CRC then fails.
    WaitGap(got.end, InterFrameGap(lastBaudRate));
    const bool crcOk = CrcMatches(std::span<const std::uint8_t>(reply.bytes.data(), reply.length));
    if (!crcOk || reply.bytes[0] != station) {
        CountOutcome(crcOk ? LineOutcome::OtherStation : LineOutcome::CrcFailure, 0, {});
        DrainLine(line, DrainGuard(timeouts));
        return TxStatus::Rejected;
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
    record.status = TransactOnce(ctx, std::move(request), reply);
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

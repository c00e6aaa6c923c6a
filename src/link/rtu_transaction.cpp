#include "link/rtu_transaction.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <thread>

#include "link/line_stats.h"
#include "link/modbus_link.h"

namespace rtu {

namespace {

using Clock = std::chrono::steady_clock;

// Writes the whole frame; the port is non-blocking, so wait for room when the
// driver's buffer is full, but never forever.
bool WriteAll(int fd, const std::vector<std::uint8_t>& frame) {
    std::size_t sent = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    while (sent < frame.size()) {
        ssize_t n = ::write(fd, frame.data() + sent, frame.size() - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN && Clock::now() < deadline) {
            pollfd pfd{fd, POLLOUT, 0};
            ::poll(&pfd, 1, 50);
            continue;
        }
        return false;
    }
    return true;
}

std::chrono::microseconds ToMicros(std::uint32_t sec, std::uint32_t usec) {
    return std::chrono::seconds(sec) + std::chrono::microseconds(usec);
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

bool DrainLine(int fd, std::chrono::microseconds guard) {
    // A line that never falls silent is not a drive answering late; give up
    // on it rather than hold the caller for ever.
    constexpr auto kLongest = std::chrono::seconds(3);
    const auto giveUp = Clock::now() + kLongest;
    FdByteSource source(fd);
    std::uint8_t scratch[256];
    while (Clock::now() < giveUp) {
        const long got = source.Read(scratch, sizeof scratch, guard);
        if (got == 0) {
            return true;
        }
        if (got < 0) {
            return false;
        }
    }
    ::tcflush(fd, TCIFLUSH);
    return false;
}

void Abandon(modbus_t* ctx) {
    const int fd = ctx != nullptr ? modbus_get_socket(ctx) : -1;
    if (fd >= 0) {
        DrainLine(fd, DrainGuard(TimeoutsOf(ctx)));
    }
}

ReplyTimeouts TimeoutsOf(modbus_t* ctx) {
    ReplyTimeouts t;
    std::uint32_t sec = 0;
    std::uint32_t usec = 0;
    if (modbus_get_response_timeout(ctx, &sec, &usec) == 0) {
        t.response = ToMicros(sec, usec);
    }
    if (modbus_get_byte_timeout(ctx, &sec, &usec) == 0) {
        // A zero byte time-out means "none" to the library: the response
        // time-out then governs the whole reply.
        auto byte = ToMicros(sec, usec);
        t.byte = byte.count() > 0 ? byte : t.response;
    }
    return t;
}

namespace {

thread_local TxRecord lastTx;

TxStatus TransactOnce(modbus_t* ctx, std::vector<std::uint8_t> request, Reply& reply) {
    reply.length = 0;
    int fd = ctx != nullptr ? modbus_get_socket(ctx) : -1;
    if (fd < 0 || request.empty()) {
        return TxStatus::SendFailed;
    }
    // A reply that came after its time-out must not answer this request.
    ::tcflush(fd, TCIFLUSH);
    const std::uint8_t station = request[0];
    AppendCrc(request);
    const auto sent = Clock::now();
    if (!WriteAll(fd, request)) {
        ::tcflush(fd, TCIFLUSH);
        return TxStatus::SendFailed;
    }
    CountRequest();
    FdByteSource source(fd);
    const ReplyTimeouts timeouts = TimeoutsOf(ctx);
    ReceiveResult got = ReceiveReply(source, timeouts, reply.bytes.data());
    reply.length = got.length;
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
        DrainLine(fd, DrainGuard(timeouts));
        return TxStatus::NoReply;
    }
    // The gap follows every complete reply, also one whose CRC then fails.
    WaitGap(got.end, InterFrameGap(lastBaudRate));
    const bool crcOk = CrcMatches(std::span<const std::uint8_t>(reply.bytes.data(), reply.length));
    if (!crcOk || reply.bytes[0] != station) {
        CountOutcome(crcOk ? LineOutcome::OtherStation : LineOutcome::CrcFailure, 0, {});
        DrainLine(fd, DrainGuard(timeouts));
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

TxStatus Transact(modbus_t* ctx, std::vector<std::uint8_t> request, Reply& reply) {
    TxRecord record;
    record.station = request.empty() ? 0 : request[0];
    record.responseMs =
        ctx != nullptr ? static_cast<long long>(TimeoutsOf(ctx).response.count() / 1000) : 0;
    record.status = TransactOnce(ctx, std::move(request), reply);
    if (record.status == TxStatus::Rejected) {
        record.crcFailed =
            !CrcMatches(std::span<const std::uint8_t>(reply.bytes.data(), reply.length));
        record.repliedStation = reply.bytes[0];
    }
    lastTx = record;
    return record.status;
}

const TxRecord& LastTx() {
    return lastTx;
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

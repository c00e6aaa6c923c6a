#include "link/rtu_transaction.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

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
    // A busy wait: sleeping would overshoot by a scheduler tick at fast rates.
    while (Clock::now() - end <= gap) {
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

void FlushLine(modbus_t* ctx) {
    int fd = modbus_get_socket(ctx);
    if (fd >= 0) {
        ::tcflush(fd, TCIFLUSH);
    }
}

TxStatus Transact(modbus_t* ctx, std::vector<std::uint8_t> request, Reply& reply) {
    reply.length = 0;
    int fd = ctx != nullptr ? modbus_get_socket(ctx) : -1;
    if (fd < 0 || request.empty()) {
        return TxStatus::SendFailed;
    }
    // A reply that came after its time-out must not answer this request.
    ::tcflush(fd, TCIFLUSH);
    const std::uint8_t station = request[0];
    AppendCrc(request);
    if (!WriteAll(fd, request)) {
        ::tcflush(fd, TCIFLUSH);
        return TxStatus::SendFailed;
    }
    FdByteSource source(fd);
    ReceiveResult got = ReceiveReply(source, TimeoutsOf(ctx), reply.bytes.data());
    reply.length = got.length;
    if (got.status != ReceiveStatus::Complete) {
        ::tcflush(fd, TCIFLUSH);
        return TxStatus::NoReply;
    }
    // The gap follows every complete reply, also one whose CRC then fails.
    WaitGap(got.end, InterFrameGap(lastBaudRate));
    if (!CrcMatches(std::span<const std::uint8_t>(reply.bytes.data(), reply.length)) ||
        reply.bytes[0] != station) {
        ::tcflush(fd, TCIFLUSH);
        return TxStatus::Rejected;
    }
    return TxStatus::Ok;
}

}  // namespace rtu

#include "link/reply_receiver.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "link/rtu_frame.h"

namespace rtu {

long FdByteSource::Read(std::uint8_t* dest, std::size_t max, std::chrono::microseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
        if (left.count() < 0) {
            left = std::chrono::nanoseconds(0);
        }
        timespec ts{};
        ts.tv_sec = static_cast<time_t>(left.count() / 1000000000);
        ts.tv_nsec = static_cast<long>(left.count() % 1000000000);
        pollfd pfd{fd_, POLLIN, 0};
        int ready = ppoll(&pfd, 1, &ts, nullptr);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (ready == 0) {
            return 0;
        }
        if ((pfd.revents & POLLIN) == 0) {
            return -1;  // hang-up or error without data: the device is gone
        }
        ssize_t n = ::read(fd_, dest, max);
        if (n > 0) {
            return static_cast<long>(n);
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            if (Clock::now() >= deadline) {
                return 0;
            }
            continue;
        }
        // Readable but no data (end of file) or a read error: treat as a lost line
        // rather than spinning on it.
        return -1;
    }
}

ReceiveResult ReceiveReply(ByteSource& source, const ReplyTimeouts& timeouts,
                           std::uint8_t* buffer) {
    ReceiveResult result;
    std::size_t need = SizeReply(buffer, 0).total;
    while (result.length < need) {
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

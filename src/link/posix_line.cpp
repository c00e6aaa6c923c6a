// The serial line on POSIX systems: a non-blocking descriptor, poll with a
// monotonic deadline, and an advisory lock so two programs never share a bus.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "link/byte_line.h"

namespace {

using Clock = std::chrono::steady_clock;

// Folds errno values into the few causes a caller can tell apart; anything unlisted becomes Other.
// The value is passed in, so callers can save errno before a close() overwrites it.
LinkOpenError ErrorFromErrno(int err) {
    switch (err) {
        case EACCES:
        case EPERM:
            return LinkOpenError::PermissionDenied;
        case EBUSY:
        case EWOULDBLOCK:
            return LinkOpenError::Busy;
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case ENOTDIR:
            return LinkOpenError::NotFound;
        default:
            return LinkOpenError::Other;
    }
}

// termios takes B constants rather than plain numbers, so 9600 has to become B9600. A rate outside
// the table returns false and leaves speed as it was.
bool SpeedOf(int baud, speed_t& speed) {
    switch (baud) {
        case 1200:
            speed = B1200;
            return true;
        case 2400:
            speed = B2400;
            return true;
        case 4800:
            speed = B4800;
            return true;
        case 9600:
            speed = B9600;
            return true;
        case 19200:
            speed = B19200;
            return true;
        case 38400:
            speed = B38400;
            return true;
        case 57600:
            speed = B57600;
            return true;
        case 115200:
            speed = B115200;
            return true;
        case 230400:
            speed = B230400;
            return true;
        default:
            return false;
    }
}

// Owns the descriptor and closes it exactly once. Copying is deleted because a second destructor
// would close the same number again, perhaps after the system had given it to another file.
class PosixLine final : public ByteLine {
public:
    explicit PosixLine(int fd) : fd_(fd) {}
    ~PosixLine() override { ::close(fd_); }
    PosixLine(const PosixLine&) = delete;
    PosixLine& operator=(const PosixLine&) = delete;

    // Returns as soon as some bytes are there, often fewer than max. The deadline is fixed once at
    // the start, so retries after a signal do not lengthen the wait.
    long Read(std::uint8_t* dest, std::size_t max, std::chrono::microseconds timeout) override {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            auto left =
                std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
            // Once the deadline has passed the difference is negative, which ppoll refuses as
            // invalid. Clamped to zero it still polls once, so a zero time-out is a single look at
            // the line.
            if (left.count() < 0) {
                left = std::chrono::nanoseconds(0);
            }
            // ppoll takes seconds and nanoseconds apart: 1.5 s is split into 1 and 500000000. Its
            // fine resolution keeps microsecond time-outs that whole milliseconds would round.
            timespec ts{};
            ts.tv_sec = static_cast<time_t>(left.count() / 1000000000);
            ts.tv_nsec = static_cast<long>(left.count() % 1000000000);
            pollfd pfd{fd_, POLLIN, 0};
            const int ready = ::ppoll(&pfd, 1, &ts, nullptr);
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
            const ssize_t n = ::read(fd_, dest, max);
            if (n > 0) {
                return static_cast<long>(n);
            }
            // Readiness does not guarantee that read finds data. Such a miss is retried with the
            // time left, and at the deadline it counts as silence (0), not as a lost line (-1).
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
                if (Clock::now() >= deadline) {
                    return 0;
                }
                continue;
            }
            // Readable but no data (end of file) or a read error: a lost line,
            // not one to spin on.
            return -1;
        }
    }

    // True means the kernel has accepted all the bytes, not that they have left the port. After
    // false, part of the data may already have gone out.
    bool Write(const std::uint8_t* data, std::size_t length,
               std::chrono::milliseconds limit) override {
        std::size_t sent = 0;
        const auto deadline = Clock::now() + limit;
        while (sent < length) {
            const ssize_t n = ::write(fd_, data + sent, length - sent);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // The driver's buffer is full: wait for room, but never forever.
            if (n < 0 && errno == EAGAIN && Clock::now() < deadline) {
                // Waits in slices of at most 50 ms, so the deadline is looked at again between
                // them. The result of poll is not needed: the next write shows whether there is
                // room.
                pollfd pfd{fd_, POLLOUT, 0};
                ::poll(&pfd, 1, 50);
                continue;
            }
            return false;
        }
        return true;
    }

    // Only looks for input and leaves the bytes for Read. A hang-up without data gives false, just
    // as a time-out does.
    bool WaitInput(std::chrono::milliseconds limit) override {
        pollfd pfd{fd_, POLLIN, 0};
        const auto deadline = Clock::now() + limit;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // A negative time-out would make poll wait for ever, hence the clamp to 0. The cast to
            // milliseconds drops fractions, so 0.7 ms left becomes an immediate look.
            const int ready =
                ::poll(&pfd, 1, static_cast<int>(std::max<long long>(0, left.count())));
            if (ready > 0) {
                return (pfd.revents & POLLIN) != 0;
            }
            if (ready == 0 || errno != EINTR) {
                return false;
            }
        }
    }

    // Drops bytes received but not yet read; output still waiting to be sent is untouched.
    void FlushInput() override { ::tcflush(fd_, TCIFLUSH); }

    // A look without waiting. poll reports hang-up, error and a bad descriptor even though only
    // POLLIN is asked for. A poll cut short by a signal says nothing about the device, so it is
    // not taken as a loss.
    bool Lost() override {
        pollfd pfd{fd_, POLLIN, 0};
        if (::poll(&pfd, 1, 0) < 0) {
            return errno != EINTR;
        }
        return (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    }

private:
    int fd_;
};

}  // namespace

std::unique_ptr<ByteLine> OpenSerialLine(const std::string& device, int baud,
                                         LinkOpenError* error) {
    SetOpenError(error, LinkOpenError::None);
    speed_t speed = B0;
    if (device.empty() || !SpeedOf(baud, speed)) {
        SetOpenError(error, LinkOpenError::CreateFailed);
        return nullptr;
    }
    // O_NONBLOCK keeps the open from waiting for a carrier and gives the EAGAIN that Write relies
    // on. O_NOCTTY stops the port from becoming the controlling terminal, and O_CLOEXEC keeps
    // programs started later from inheriting the descriptor and its lock.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        SetOpenError(error, ErrorFromErrno(errno));
        return nullptr;
    }
    // Two programs on one RS-485 line would take each other's replies.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        SetOpenError(error, err == EWOULDBLOCK ? LinkOpenError::Busy : ErrorFromErrno(err));
        return nullptr;
    }
    termios tios{};
    if (::tcgetattr(fd, &tios) != 0) {
        const int err = errno;
        ::close(fd);
        SetOpenError(error, err == ENOTTY ? LinkOpenError::Other : ErrorFromErrno(err));
        return nullptr;
    }
    // Raw bytes: no echo, no line editing, no translation of CR or NL, no
    // flow control; reads return what is there.
    ::cfmakeraw(&tios);
    // CSIZE is a field of several bits and must be cleared before CS8 is set. The outcome is 8
    // data bits, no parity and one stop bit; CLOCAL ignores the modem control lines.
    tios.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tios.c_cflag |= CS8 | CREAD | CLOCAL;
    tios.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
    // read itself never waits for bytes; all waiting is done by poll and ppoll.
    tios.c_cc[VMIN] = 0;
    tios.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tios, speed) != 0 || ::cfsetospeed(&tios, speed) != 0 ||
        ::tcsetattr(fd, TCSANOW, &tios) != 0) {
        const int err = errno;
        ::close(fd);
        SetOpenError(error, ErrorFromErrno(err));
        return nullptr;
    }
    // From here the line object owns the descriptor; the failure paths above close it themselves.
    return std::make_unique<PosixLine>(fd);
}

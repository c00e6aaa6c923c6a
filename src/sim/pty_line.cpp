/*
 * Gives the simulated drive a serial line made of a pseudo-terminal: the drive uses the master
 * side and a client program opens the slave, by its own name or through a symbolic link. Open must
 * succeed first, since reading, writing, the baud query and the link rely on the descriptors and
 * slave path it sets. Write paces bytes to the given baud rate, because a pseudo-terminal would
 * pass them on at once. The destructor removes the link and then closes both sides.
 */
#include "sim/pty_line.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

namespace sim {

namespace {

int SpeedToBaud(speed_t speed) {
    switch (speed) {
        case B1200:
            return 1200;
        case B2400:
            return 2400;
        case B4800:
            return 4800;
        case B9600:
            return 9600;
        case B19200:
            return 19200;
        case B38400:
            return 38400;
        case B57600:
            return 57600;
        case B115200:
            return 115200;
        case B230400:
            return 230400;
        default:
            // Any rate not listed gives 0, the same answer as when the settings cannot be read.
            return 0;
    }
}

void MakeRaw(int fd) {
    termios tio{};
    if (::tcgetattr(fd, &tio) == 0) {
        ::cfmakeraw(&tio);
        // A blocking read returns as soon as one byte is there, with no timer.
        tio.c_cc[VMIN] = 1;
        tio.c_cc[VTIME] = 0;
        ::tcsetattr(fd, TCSANOW, &tio);
    }
}

std::string Errno(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

PtyLine::~PtyLine() {
    // The link goes while the slave name is still held. After closing, the system may give that
    // name to another terminal, and RemoveLink could then mistake a foreign link for its own.
    RemoveLink();
    Close();
}

bool PtyLine::Open(std::string* error) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0) {
        *error = Errno("posix_openpt");
        return false;
    }
    char name[128];
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
        ::ptsname_r(master_, name, sizeof name) != 0) {
        *error = Errno("pseudo-terminal");
        // The message is built before this, since closing may overwrite errno.
        Close();
        return false;
    }
    slavePath_ = name;
    // Kept open for the life of the line: without an open slave, reads on the master fail on Linux
    // once a client leaves. Baud also reads the client's settings through it.
    slaveHold_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slaveHold_ < 0) {
        *error = Errno(name);
        Close();
        return false;
    }
    // No echo, no line editing, no newline translation on either side: the
    // program must see exactly the bytes the drive sends.
    MakeRaw(slaveHold_);
    MakeRaw(master_);
    return true;
}

void PtyLine::Close() {
    if (slaveHold_ >= 0) {
        ::close(slaveHold_);
        slaveHold_ = -1;
    }
    if (master_ >= 0) {
        ::close(master_);
        master_ = -1;
    }
}

int PtyLine::Baud() const {
    termios tio{};
    if (slaveHold_ < 0 || ::tcgetattr(slaveHold_, &tio) != 0) {
        return 0;
    }
    return SpeedToBaud(::cfgetospeed(&tio));
}

bool PtyLine::ReadAvailable(std::vector<std::uint8_t>& out) {
    std::uint8_t buffer[512];
    for (;;) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0) {
            out.insert(out.end(), buffer, buffer + n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // True means the line is drained for now; false means end of file or a real error. Bytes
        // read before that are already in out either way.
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

bool PtyLine::Write(const std::vector<std::uint8_t>& bytes, int wireBaud,
                    std::chrono::steady_clock::time_point start, int stopFd) {
    using Clock = std::chrono::steady_clock;
    const auto byteTime = wireBaud > 0 ? std::chrono::nanoseconds(10'000'000'000LL / wireBaud)
                                       : std::chrono::nanoseconds(0);
    // Chunks of about 4 ms of line time: the first byte comes early enough for
    // any reply time-out, and few wake-ups keep a busy machine from adding to
    // the line time.
    std::size_t chunk = bytes.size();
    if (wireBaud > 0) {
        // Ten bits per byte and 250 chunks a second: 9600 baud gives 3 bytes, 115200 gives 46, and
        // 1200 gives 0, which is raised to 1.
        chunk = static_cast<std::size_t>(wireBaud / 10 / 250);
        chunk = chunk < 1 ? 1 : chunk;
    }
    std::size_t sent = 0;
    auto stalledSince = Clock::now();
    while (sent < bytes.size()) {
        std::size_t end = bytes.size();
        if (wireBaud > 0) {
            end = sent + chunk < bytes.size() ? sent + chunk : bytes.size();
            // The last byte of this chunk is complete on the line only then.
            const auto due = start + byteTime * static_cast<long>(end);
            if (Clock::now() < due) {
                pollfd stop{stopFd, POLLIN, 0};
                const auto wait =
                    std::chrono::duration_cast<std::chrono::microseconds>(due - Clock::now());
                // Longer waits are spent mostly in poll, so a stop request can end them; the poll
                // ends early and sleep_until covers the rest precisely. For 3100 us it polls 2 ms.
                if (wait.count() > 2000) {
                    if (::poll(&stop, 1, static_cast<int>(wait.count() / 1000 - 1)) > 0) {
                        return false;
                    }
                }
                std::this_thread::sleep_until(due);
            }
        }
        const ssize_t n = ::write(master_, bytes.data() + sent, end - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            stalledSince = Clock::now();
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            return false;
        }
        // No progress for a second means nobody is emptying the buffer, so the write gives up.
        // Part of the bytes may already be sent.
        if (Clock::now() - stalledSince > std::chrono::seconds(1)) {
            return false;
        }
        // The 50 ms limit brings the loop back to the stall check even if neither descriptor
        // becomes ready.
        pollfd fds[2] = {{master_, POLLOUT, 0}, {stopFd, POLLIN, 0}};
        if (::poll(fds, 2, 50) > 0 && (fds[1].revents & POLLIN) != 0) {
            return false;
        }
    }
    return true;
}

bool PtyLine::PlaceLink(const std::filesystem::path& path, std::string* error) {
    std::error_code ec;
    // Looks at the name itself without following it, so an existing link may be replaced, even a
    // dangling one, but a file or directory is refused.
    const auto status = std::filesystem::symlink_status(path, ec);
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_symlink(status)) {
        *error = path.string() + " exists and is not a symbolic link";
        return false;
    }
    // Made beside the target and renamed over it, so the link never dangles
    // half-made.
    const std::filesystem::path temp = path.string() + ".new";
    // A leftover from an earlier run would make create_symlink fail. The result here does not
    // matter, as the next call sets ec anew.
    std::filesystem::remove(temp, ec);
    std::filesystem::create_symlink(slavePath_, temp, ec);
    if (!ec) {
        std::filesystem::rename(temp, path, ec);
    }
    if (ec) {
        *error = path.string() + ": " + ec.message();
        std::filesystem::remove(temp, ec);
        return false;
    }
    // Recorded only after success, so RemoveLink has nothing to do after a failed attempt.
    link_ = path;
    return true;
}

void PtyLine::RemoveLink() {
    if (link_.empty()) {
        return;
    }
    std::error_code ec;
    // Only our own link: another simulator may have taken the name since.
    if (std::filesystem::read_symlink(link_, ec) == slavePath_ && !ec) {
        std::filesystem::remove(link_, ec);
    }
    link_.clear();
}

bool PtyLine::InputPending() const {
    if (master_ < 0) {
        return false;
    }
    // A zero time-out makes this a pure query: it neither waits nor consumes bytes.
    pollfd pfd{master_, POLLIN, 0};
    return ::poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLIN) != 0;
}

}  // namespace sim

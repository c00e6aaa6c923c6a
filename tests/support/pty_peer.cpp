/*
 * Opens the master side of a pseudo-terminal and lets a test read what the program sent, check for
 * silence and write replies with known timing. The descriptor master_ is the shared state: -1
 * means that opening failed or Close() was called, and the read and write loops then end without
 * touching the line. A test checks ok() first, hands slavePath() to the program and then takes
 * turns with it.
 */
#include "support/pty_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "link/rtu_frame.h"

PtyPeer::PtyPeer() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) {
        return;
    }
    char* name = nullptr;
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
        (name = ::ptsname(master_)) == nullptr) {
        ::close(master_);
        master_ = -1;
        return;
    }
    // ptsname() returns a static buffer that a later call may overwrite, so the name is copied.
    slavePath_ = name;
    termios tio{};
    // Raw mode keeps the terminal layer from echoing bytes or changing values such as 0x0D and
    // 0x0A inside binary frames.
    if (::tcgetattr(master_, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(master_, TCSANOW, &tio);
    }
}

PtyPeer::~PtyPeer() {
    Close();
}

std::vector<std::uint8_t> PtyPeer::Read(std::size_t count, std::chrono::milliseconds timeout,
                                        Clock::time_point* firstByte) {
    std::vector<std::uint8_t> got;
    const auto deadline = Clock::now() + timeout;
    while (master_ >= 0 && got.size() < count) {
        // Taken anew on each pass, so interruptions and partial reads share one time-out. Less
        // than a millisecond left rounds down to 0 and ends the wait.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd pfd{master_, POLLIN, 0};
        int ready = ::poll(&pfd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready == 0) {
            break;
        }
        if (ready < 0) {
            break;
        }
        if ((pfd.revents & POLLIN) == 0) {
            // Hang-up: nobody has the line open (yet, or any more). A program
            // about to start opens it soon, so keep waiting until the deadline.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (got.empty() && firstByte != nullptr) {
            *firstByte = Clock::now();
        }
        std::uint8_t buf[256];
        // Asking for no more than is missing leaves later bytes on the line for the next Read().
        // With count 300, the first pass takes at most 256 bytes.
        std::size_t want = std::min(sizeof buf, count - got.size());
        ssize_t n = ::read(master_, buf, want);
        if (n <= 0) {
            break;
        }
        got.insert(got.end(), buf, buf + n);
    }
    return got;
}

bool PtyPeer::Silent(std::chrono::milliseconds within) {
    const auto deadline = Clock::now() + within;
    // Polls at least once, even for a time of 0. The bytes found are not consumed, so a following
    // Read() still gets them.
    do {
        pollfd pfd{master_, POLLIN, 0};
        if (::poll(&pfd, 1, 1) > 0 && (pfd.revents & POLLIN) != 0) {
            return false;
        }
    } while (Clock::now() < deadline);
    return true;
}

PtyPeer::Clock::time_point PtyPeer::Write(const std::vector<std::uint8_t>& bytes) {
    auto writeAll = [this](const std::uint8_t* data, std::size_t size) {
        std::size_t sent = 0;
        while (master_ >= 0 && sent < size) {
            ssize_t n = ::write(master_, data + sent, size - sent);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            sent += static_cast<std::size_t>(n);
        }
    };
    // Without this return, size() - 1 below would wrap around for an empty vector.
    if (bytes.empty()) {
        return Clock::now();
    }
    // An 8-byte frame goes out as 7 bytes, then the clock is read, then the last byte follows.
    writeAll(bytes.data(), bytes.size() - 1);
    auto beforeLast = Clock::now();
    writeAll(bytes.data() + bytes.size() - 1, 1);
    return beforeLast;
}

void PtyPeer::Close() {
    if (master_ >= 0) {
        ::close(master_);
        master_ = -1;
    }
}

std::vector<std::uint8_t> WithCrc(std::vector<std::uint8_t> bytes) {
    rtu::AppendCrc(bytes);
    return bytes;
}

/*
 * Runs a simulated drive for one test and talks to it over its pseudo-terminal in raw bytes. The
 * constructor completes the options and Begin() starts the drive from them; Restart() goes through
 * Begin() again, so both drives get the same configuration and store path. Sending and receiving
 * share one non-blocking descriptor that Fd() opens on demand, and poll() supplies the waiting.
 * Transact() joins the two directions into one request and reply.
 */
#include "support/sim_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <string>

#include <gtest/gtest.h>

#include "link/late_reply_guard.h"
#include "sim/rtu_crc.h"
#include "support/source_tree.h"

namespace {

// Any rate without a case of its own ends up as B115200.
speed_t BaudConstant(int baud) {
    switch (baud) {
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        default:
            return B115200;
    }
}

}  // namespace

SimFixture::SimFixture() : SimFixture(sim::SimOptions{}) {}

SimFixture::SimFixture(sim::SimOptions options) : options_(std::move(options)) {
    if (!options_.config && options_.cfgPath.empty()) {
        options_.cfgPath = DemoConfig();
    }
    // dir_ is declared before options_, so the directory already exists here.
    if (options_.storePath.empty()) {
        options_.storePath = dir_.path() / "stored-parameters";
    }
    Begin();
}

SimFixture::~SimFixture() {
    CloseFd();
    sim_->Stop();
}

std::filesystem::path SimFixture::DemoConfig() {
    return SourceDir() / "data" / "Language" / "Define.cfg";
}

sim::SimConfig SimFixture::TestConfig() {
    sim::SimConfig config;
    auto define = [&config](int address, int minimum, int maximum, bool readOnly) {
        sim::ParameterRule& rule = config.parameters[static_cast<std::size_t>(address)];
        rule.defined = true;
        rule.minimum = minimum;
        rule.maximum = maximum;
        rule.readOnly = readOnly;
    };
    // Row 1 is the read-only one. Rows 5 to 7 get -100..100 here and are then overwritten below,
    // so the order of these calls matters.
    for (int row = 0; row < 20; ++row) {
        define(row, -100, 100, row == 1);
    }
    define(5, 0, 3000, false);
    define(6, 0, 10000, false);
    define(7, 0, 10000, false);
    for (int row = 0; row < 20; ++row) {
        define(100 + row, 0, 1000, false);
    }
    config.jogSpeedAddress = 5;
    config.jogAccelAddress = 6;
    config.jogDecelAddress = 7;
    config.camStart = 320;
    config.camLength = 78;
    using Q = sim::StateQuantity;
    config.states = {
        {2048, false, true, 1.0, Q::Speed},       {2049, true, true, 1.0, Q::Position},
        {2051, false, true, 0.01, Q::Current},    {2052, false, false, 0.1, Q::Voltage},
        {2053, false, true, 0.1, Q::Temperature}, {2054, false, true, 1.0, Q::PositionError},
        {2058, false, false, 1.0, Q::Held}};
    return config;
}

// sim_ is set even when the start fails, so sim() stays usable and started() tells the outcome.
void SimFixture::Begin() {
    sim_ = std::make_unique<sim::SimDrive>(options_);
    std::string error;
    started_ = sim_->Start(&error);
    EXPECT_TRUE(started_) << "simulated drive did not start: " << error;
    if (started_) {
        // A new drive owes nothing, but pseudo-terminal names are reused from
        // test to test: what an earlier drive on the same name left must not
        // slow this one down.
        rtu::ForgetLateState(sim_->SlavePath());
    }
}

void SimFixture::Restart() {
    CloseFd();
    sim_->Stop();
    // Destroys the old drive before Begin() builds its successor; otherwise both would exist for a
    // moment with the same store path.
    sim_.reset();
    Begin();
}

void SimFixture::CloseFd() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Marks the connection as closed, so the next Fd() opens the path of the current drive.
        fd_ = -1;
    }
}

// `baud` counts only for the call that opens the descriptor. Send() and Receive() ask for the
// default, so a test that needs another rate calls Fd(baud) before them, and again after
// Restart().
int SimFixture::Fd(int baud) {
    if (fd_ >= 0) {
        return fd_;
    }
    fd_ = ::open(path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(fd_, 0) << "cannot open " << path();
    if (fd_ < 0) {
        return fd_;
    }
    termios tio{};
    ::tcgetattr(fd_, &tio);
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    ::cfsetispeed(&tio, BaudConstant(baud));
    ::cfsetospeed(&tio, BaudConstant(baud));
    ::tcsetattr(fd_, TCSANOW, &tio);
    ::tcflush(fd_, TCIOFLUSH);
    return fd_;
}

void SimFixture::Send(const Bytes& bytes) {
    const int fd = Fd();
    std::size_t done = 0;
    while (fd >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else {
            // The write took nothing, typically because the buffer is full; each such stall may
            // last up to one second.
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 1000) <= 0) {
                ADD_FAILURE() << "cannot write to the simulated drive";
                return;
            }
        }
    }
}

SimFixture::Bytes SimFixture::Receive(std::size_t count, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const int fd = Fd();
    Bytes out;
    // The deadline is fixed once, so bytes trickling in do not extend it.
    const auto until = Clock::now() + timeout;
    while (fd >= 0 && out.size() < count) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) {
            break;
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) {
            break;
        }
        std::uint8_t buffer[2048];
        // Asks for no more than is missing: with 5 of 7 bytes read, at most 2. Later bytes stay
        // queued for the next call.
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, count - out.size()));
        if (n <= 0) {
            break;
        }
        out.insert(out.end(), buffer, buffer + n);
    }
    return out;
}

SimFixture::Bytes SimFixture::ReceiveAll(std::chrono::milliseconds first,
                                         std::chrono::milliseconds quiet) {
    const int fd = Fd();
    Bytes out;
    auto wait = first;
    while (fd >= 0) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) {
            break;
        }
        std::uint8_t buffer[2048];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        out.insert(out.end(), buffer, buffer + n);
        // The quiet time starts anew after each chunk, so the total duration has no bound of its
        // own.
        wait = quiet;
    }
    return out;
}

void SimFixture::Flush() {
    if (fd_ >= 0) {
        ::tcflush(fd_, TCIFLUSH);
    }
}

// `replyLength` counts the whole frame including its CRC, which is not checked here: one register
// read back makes 1 + 1 + 1 + 2 + 2 = 7 bytes. Input left unread from before would be taken as the
// start of the reply.
SimFixture::Bytes SimFixture::Transact(Bytes request, std::size_t replyLength,
                                       std::chrono::milliseconds timeout) {
    Send(WithCrc(std::move(request)));
    return Receive(replyLength, timeout);
}

SimFixture::Bytes SimFixture::WithCrc(Bytes frame) {
    sim::AppendCrc(frame);
    return frame;
}

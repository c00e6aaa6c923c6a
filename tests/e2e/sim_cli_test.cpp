// `kelvaractl simulate` as a separate process: the line's path on the first
// line, the control channel on stdin, serving on after stdin ends, a clean stop
// on SIGTERM that removes its link.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "program_paths.h"
#include "support/sim_fixture.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs the command-line program as a child process on two pipes and checks it through its output,
// its serial link and its exit status. A SimProcess forks on construction; Line() takes the next
// line of the child's stdout, Ask() writes a command and takes one line as its answer, and Stop()
// signals the child and reaps it. Answers are matched to commands by order alone, so the path line
// has to be read before the first Ask(). The destructor kills a child that a test left running.
class SimProcess {
public:
    // The child closes all four pipe descriptors after dup2(). Had it kept in[1], it would hold
    // its own stdin open and never see the end that CloseStdin() causes.
    explicit SimProcess(const std::vector<std::string>& args) {
        int in[2];
        int out[2];
        // On this early return the fields keep their -1, so the destructor finds nothing to kill
        // or close.
        if (::pipe(in) != 0 || ::pipe(out) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::close(in[0]);
            ::close(in[1]);
            ::close(out[0]);
            ::close(out[1]);
            std::vector<char*> argv{const_cast<char*>(KelvaractlPath())};
            for (const auto& a : args) {
                argv.push_back(const_cast<char*>(a.c_str()));
            }
            argv.push_back(nullptr);
            ::execv(KelvaractlPath(), argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        // The child's ends are closed in the parent, so a read on stdout_ reports end of file once
        // the child has gone.
        stdin_ = in[1];
        stdout_ = out[0];
    }
    ~SimProcess() {
        CloseStdin();
        // Stop() sets pid_ to -1 after reaping, so only a child not yet waited for is killed here.
        // SIGKILL cannot be caught, which keeps the blocking wait short.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (stdout_ >= 0) {
            ::close(stdout_);
        }
    }

    // One line of output, or "" after a generous time-out.
    std::string Line() {
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (buffer_.find('\n') == std::string::npos && Clock::now() < deadline) {
            pollfd p{stdout_, POLLIN, 0};
            // Waiting in slices of 100 ms lets the loop look at the deadline even when the child
            // stays silent.
            if (::poll(&p, 1, 100) > 0) {
                char chunk[256];
                const ssize_t n = ::read(stdout_, chunk, sizeof chunk);
                // End of file or an error ends the wait at once; an unfinished line is then
                // reported as "".
                if (n <= 0) {
                    break;
                }
                buffer_.append(chunk, static_cast<std::size_t>(n));
            }
        }
        const auto eol = buffer_.find('\n');
        if (eol == std::string::npos) {
            return "";
        }
        // One read may bring several lines: from "ok\n5\n" this returns "ok" and leaves "5\n" for
        // the next call.
        std::string line = buffer_.substr(0, eol);
        buffer_.erase(0, eol + 1);
        return line;
    }
    std::string Ask(const std::string& command) {
        const std::string text = command + "\n";
        EXPECT_EQ(::write(stdin_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        return Line();
    }
    void CloseStdin() {
        if (stdin_ >= 0) {
            ::close(stdin_);
            // The -1 makes a second call harmless, as when the destructor follows a test that
            // closed stdin itself.
            stdin_ = -1;
        }
    }
    // Sends the signal and returns the exit status (-1 when it did not exit).
    int Stop(int signal) {
        ::kill(pid_, signal);
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        int status = 0;
        while (Clock::now() < deadline) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                // A reaped pid may be given to another process, so it is forgotten before the
                // destructor could signal it.
                pid_ = -1;
                // Death by the signal itself gives -1, so a test expecting 0 proves that the
                // program caught SIGTERM and exited by itself.
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            ::poll(nullptr, 0, 10);
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    std::string buffer_;
};

TEST(SimCli, ServesWithControlChannelAndStopsOnSignal) {
    TempDir dir;
    const auto link = dir.path() / "drive";
    SimProcess p({"simulate", "--cfg", SimFixture::DemoConfig().string(), "--link", link.string(),
                  "--store", (dir.path() / "store").string(), "--station", "3"});
    const std::string path = p.Line();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), path);

    EXPECT_EQ(p.Ask("get 0"), "1204");
    EXPECT_EQ(p.Ask("set 100 5"), "ok");
    EXPECT_EQ(p.Ask("get 100"), "5");
    EXPECT_EQ(p.Ask("drop x"), "error: usage: drop N");

    // The end of stdin leaves the drive serving (it may run in the background).
    p.CloseStdin();
    // O_NOCTTY keeps the opened terminal from becoming the test's controlling terminal.
    const int fd = ::open(link.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    // Station 3, function 3, address 0x0064 (100), one register: the one set to 5 over the control
    // channel. The reply is station, function, byte count 2, the value 0x0005 and two CRC bytes,
    // seven in all.
    const auto request = SimFixture::WithCrc({0x03, 0x03, 0x00, 0x64, 0x00, 0x01});
    ASSERT_EQ(::write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    std::uint8_t reply[7] = {};
    std::size_t got = 0;
    // The reply may arrive in pieces. Five seconds of silence end the loop, and a short reply then
    // fails the comparison.
    while (got < sizeof reply) {
        pollfd pf{fd, POLLIN, 0};
        if (::poll(&pf, 1, 5000) <= 0) {
            break;
        }
        const ssize_t n = ::read(fd, reply + got, sizeof reply - got);
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    EXPECT_EQ(SimFixture::Bytes(reply, reply + got),
              SimFixture::WithCrc({0x03, 0x03, 0x02, 0x00, 0x05}));

    EXPECT_EQ(p.Stop(SIGTERM), 0);
    // is_symlink() looks at the link itself, so a dangling one left behind would be noticed too.
    EXPECT_FALSE(std::filesystem::is_symlink(link));
}

// Several drives on the line; the control channel picks the one it talks to.
TEST(SimCli, StationsListPutsSeveralDrivesOnTheLine) {
    SimProcess p({"simulate", "--cfg", SimFixture::DemoConfig().string(), "--stations", "2,5-6",
                  "--wire-baud", "off"});
    const std::string path = p.Line();
    ASSERT_FALSE(path.empty());
    const std::string initial = p.Ask("get 100");
    // Were the initial value already 7, the last check could not tell station 5's untouched
    // register from station 2's written one.
    ASSERT_NE(initial, "7");
    EXPECT_EQ(p.Ask("set 100 7"), "ok");
    EXPECT_EQ(p.Ask("select 6"), "ok");
    EXPECT_EQ(p.Ask("set 100 8"), "ok");
    EXPECT_EQ(p.Ask("select 3"), "error: no drive at station 3");
    // The refused select leaves station 6 chosen, so its 8 is read and not station 2's 7.
    EXPECT_EQ(p.Ask("get 100"), "8");
    EXPECT_EQ(p.Ask("select 2"), "ok");
    // The first "set 100 7" came before any select; finding it here shows that station 2, the
    // first in the list, was the one chosen at the start.
    EXPECT_EQ(p.Ask("get 100"), "7");
    EXPECT_EQ(p.Ask("select 5"), "ok");
    EXPECT_EQ(p.Ask("get 100"), initial);
    EXPECT_EQ(p.Stop(SIGTERM), 0);
}

TEST(SimCli, DemoMotionMovesAndTakesAlarms) {
    SimProcess p({"simulate", "--cfg", SimFixture::DemoConfig().string(), "--motion", "demo",
                  "--seed", "5", "--wire-baud", "off"});
    ASSERT_FALSE(p.Line().empty());
    // The speed register changes while the axis runs its move.
    const std::string first = p.Ask("get 2048");
    std::string later = first;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Two samples may happen to be equal, so the register is read until it differs or the time is
    // up.
    while (later == first && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        later = p.Ask("get 2048");
    }
    EXPECT_NE(later, first);
    EXPECT_EQ(p.Ask("alarm 6"), "ok");
    EXPECT_EQ(p.Ask("get 2058"), "6");
    EXPECT_EQ(p.Ask("alarm 0"), "ok");
    EXPECT_EQ(p.Ask("get 2058"), "0");
    EXPECT_EQ(p.Stop(SIGTERM), 0);
}

TEST(SimCli, BadArgumentsAndUnreadableConfiguration) {
    struct Case {
        std::vector<std::string> args;
        // Expected exit status: 2 for a command line that is refused, 1 for a configuration that
        // cannot be read.
        int status;
    } cases[] = {
        {{"simulate"}, 2},
        {{"simulate", "--cfg"}, 2},
        {{"simulate", "--cfg", "x", "--station", "51"}, 2},
        {{"simulate", "--cfg", "x", "--wire-baud", "fast"}, 2},
        {{"simulate", "--cfg", "x", "--motion", "fly"}, 2},
        {{"simulate", "--cfg", "x", "--seed", "-1"}, 2},
        {{"simulate", "--cfg", "x", "--motion"}, 2},
        {{"simulate", "--cfg", "x", "--stations", "1-51"}, 2},
        {{"simulate", "--cfg", "x", "--stations", "3,x"}, 2},
        {{"simulate", "--cfg", "x", "--stations"}, 2},
        {{"simulate", "--cfg", "x", "--station", "2", "--stations", "3-4"}, 2},
        {{"simulate", "--cfg", "x", "--bogus", "1"}, 2},
        {{"simulate", "--cfg", "x", "--adapter-latency", "-1"}, 2},
        {{"simulate", "--cfg", "x", "--adapter-latency", "1001"}, 2},
        {{"simulate", "--cfg", "x", "--adapter-latency"}, 2},
        {{"simulate", "--cfg", "x", "--adapter-jitter", "4"}, 2},  // without a latency
        {{"simulate", "--cfg", "/nonexistent/Define.cfg"}, 1},
    };
    for (const auto& c : cases) {
        SimProcess p(c.args);
        // Signal 0 delivers nothing, so Stop(0) just waits for the program to end by itself; one
        // that went on serving would give -1 after the time-out.
        EXPECT_EQ(p.Stop(0), c.status) << c.args.back();
    }
}

}  // namespace

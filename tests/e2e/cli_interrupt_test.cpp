// Long kelvaractl transfers watched by a person: a progress line on stderr
// when it is a terminal (none otherwise), and Ctrl-C (a real SIGINT) ending
// the work between two requests, saying what was done and what was not, with
// status 130.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "drive/params/param_snapshot.h"
#include "drive/params/parameter_file.h"
#include "link_cli_run.h"
#include "program_paths.h"
#include "support/params_drive.h"
#include "support/sim_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// Starts kelvaractl against a simulated drive, waits until the drive has seen a request, sends
// SIGINT and then checks the messages, the exit status and the drive's registers. WaitFor provides
// the synchronisation: it polls a condition for up to 30 seconds, so the signal is sent on
// evidence of progress and not after a guessed sleep. Replies are delayed first and old requests
// cleared before the child starts, otherwise the transfer could finish too early or the wait could
// end on an earlier request. The terminal test sends no signal and reads progress through a
// pseudo-terminal.
template <class Done>
bool WaitFor(Done done) {
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Five parameter groups, P0 to P4, of 25, 12, 5, 3 and 2 rows on a simulated drive. Tests that
// build a parameter file must use the same counts.
class ParamsInterrupt : public testing::Test {
protected:
    void SetUp() override {
        ParamsTestTables tables;
        tables[0] = ParamsRows(25, {3});
        tables[1] = ParamsRows(12);
        tables[2] = ParamsRows(5);
        tables[3] = ParamsRows(3);
        tables[4] = ParamsRows(2);
        const std::string error = drive.Start(tables);
        ASSERT_TRUE(error.empty()) << error;
        drive.Disconnect();
    }

    // Puts "params" in front and the link options behind, so a test lists only the subcommand and
    // its own arguments. The timeout is far above the delay set by SlowReplies, so a late reply is
    // not taken for a lost one.
    std::vector<std::string> Args(std::vector<std::string> words) {
        words.insert(words.begin(), "params");
        words.insert(words.end(), {"--cfg", drive.ConfigPath().string(), "--device",
                                   drive.DevicePath(), "--timeout", "2000"});
        return words;
    }

    // Every reply from now on comes late, so a person has time to press Ctrl-C.
    void SlowReplies() { drive.sim().DelayReplies(100000, 40); }

    ParamsDrive drive;
};

TEST_F(ParamsInterrupt, ImportStopsBetweenWritesAndSaysWhatWasWritten) {
    ParameterGroupValues values;
    // Must match the row counts in SetUp.
    const std::array<int, 5> counts = {25, 12, 5, 3, 2};
    for (std::size_t g = 0; g < 5; ++g) {
        // Every row gets 55, so a register holding 55 afterwards was written by the import.
        values[g].assign(static_cast<std::size_t>(counts[g]), 55);
    }
    const auto file = drive.Dir() / "i.dat";
    ASSERT_TRUE(WriteParameterFile(file, values));
    // Gives one P0 register a known value before the import, so the restore at the end can be
    // checked against something other than the file's 55.
    drive.sim().SetHolding(9, 9);
    // P0 has 25 rows counted from 0, so the last is 24 and is the first to be overwritten. It must
    // not already be 55, or the check after the restore would prove nothing.
    const std::uint16_t firstWritten = drive.sim().Holding(24);  // rows go from the last down
    ASSERT_NE(firstWritten, 55);
    drive.sim().ClearRequests();
    SlowReplies();
    const auto snaps = drive.Dir() / "snaps";
    const CliChild child = StartKelvaractl(
        Args({"import", file.string(), "--snapshots", snaps.string()}), drive.Dir());
    // One write seen means the snapshot is done and P0 has begun; with slow replies, most of the
    // group is still to come.
    ASSERT_TRUE(WaitFor([&] { return !drive.WriteAddresses().empty(); }));
    ::kill(child.pid, SIGINT);
    const CliRun r = FinishKelvaractl(child);
    // 130 is the shell convention for an end by SIGINT: 128 plus signal number 2.
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_NE(r.err.find("interrupted after"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("written: nothing; P0 partly or not at all; not written: P1..P4"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find('\r'), std::string::npos) << "no progress line without a terminal";
    // A complete P0 would take 25 writes, so fewer than 24 shows that the import stopped inside
    // the group.
    EXPECT_LT(drive.WriteAddresses().size(), 24u) << "P0 was not written to its end";
    EXPECT_NE(drive.sim().Holding(100), 55) << "P1 untouched";

    // The snapshot taken before the first write is named as the way back, and is one.
    const auto snapshots = ListSnapshots(snaps);
    ASSERT_EQ(snapshots.size(), 1u) << r.err;
    const std::string snapshot = snapshots.front().path.string();
    EXPECT_NE(r.err.find("before the import: " + snapshot + "\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("to put the drive back as it was before the import: kelvaractl params "
                         "restore " +
                         snapshot + "\n"),
              std::string::npos)
        << r.err;
    // Lifts the reply delay so that the restore runs at normal speed.
    drive.sim().ClearFaults();
    const CliRun back = RunKelvaractl(Args({"restore", snapshot}));
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(drive.sim().Holding(24), firstWritten);
    EXPECT_EQ(drive.sim().Holding(9), 9);
}

// A backup only reads, so any request at all shows that it is under way. The target file must not
// exist afterwards, not even in part.
TEST_F(ParamsInterrupt, BackupStoppedWritesNoFile) {
    const auto file = drive.Dir() / "b.dat";
    SlowReplies();
    drive.sim().ClearRequests();
    const CliChild child = StartKelvaractl(Args({"backup", file.string()}), drive.Dir());
    ASSERT_TRUE(WaitFor([&] { return !drive.sim().Requests().empty(); }));
    ::kill(child.pid, SIGINT);
    const CliRun r = FinishKelvaractl(child);
    EXPECT_EQ(r.status, 130) << r.err;
    // rfind with position 0 matches only at the start, so nothing may be printed before this
    // message.
    EXPECT_EQ(r.err.rfind("kelvaractl params backup: interrupted after ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("no file written"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(file));
}

// The child's stderr is a terminal (a pseudo-terminal the test reads).
TEST_F(ParamsInterrupt, ProgressShowsOnATerminal) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    // ptsname may return a static buffer, so the name is copied at once.
    const std::string slave = ::ptsname(master);
    const auto file = drive.Dir() / "p.dat";
    std::vector<std::string> args = Args({"backup", file.string()});
    const pid_t pid = ::fork();
    if (pid == 0) {
        // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal; only stderr
        // is connected to it.
        const int tty = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(tty, 2);
        // execv needs mutable, null-terminated pointers; program and args own the characters and
        // stay alive until the call.
        std::vector<char*> argv;
        std::string program = KelvaractlPath();
        argv.push_back(program.data());
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    std::string seen;
    int status = -1;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    for (bool exited = false; !exited && Clock::now() < deadline;) {
        int wstatus = 0;
        // The exit is checked before reading, so after the child ends the inner loop runs once
        // more and collects its last output.
        exited = ::waitpid(pid, &wstatus, WNOHANG) == pid;
        if (exited && WIFEXITED(wstatus)) {
            status = WEXITSTATUS(wstatus);
        }
        pollfd fd{master, POLLIN, 0};
        // While the child runs, poll waits up to 20 ms and paces the outer loop; after the exit it
        // waits 0 and only drains what is left. A hangup without data has no POLLIN and ends the
        // loop.
        while (::poll(&fd, 1, exited ? 0 : 20) > 0 && (fd.revents & POLLIN) != 0) {
            char buffer[512];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            seen.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(master);
    EXPECT_EQ(status, 0) << seen;
    EXPECT_NE(seen.find("\rkelvaractl params backup: 0 %"), std::string::npos) << seen;
    // Different first and last positions mean that the line was drawn at least twice.
    EXPECT_NE(seen.find("\rkelvaractl params backup: "), seen.rfind("\rkelvaractl params backup: "))
        << "the line is updated: " << seen;
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST(CamInterrupt, CamWriteStopsBetweenWordsAndSaysHowFarItGot) {
    SimFixture f(sim::SimOptions{});
    ASSERT_TRUE(f.started());
    const auto points = f.dir() / "cam.csv";
    std::ofstream(points) << "0,0\n60,10\n120,40\n180,50\n240,60\n300,90\n360,100\n";
    f.sim().DelayReplies(100000, 40);
    // Remembers a word near the end of the cam table; it must be unchanged after the interrupt.
    const std::uint16_t lastBefore = f.sim().Holding(397);
    f.sim().ClearRequests();
    const CliChild child =
        StartKelvaractl({"cam", "write", "--points", points.string(), "--device", f.path(),
                         "--timeout", "2000", "--cfg", SimFixture::DemoConfig().string()},
                        f.dir());
    // The second byte of a Modbus request is the function code, and 0x06 writes a single register.
    // Waiting for it skips any reads made before the first word is written.
    ASSERT_TRUE(WaitFor([&] {
        for (const auto& q : f.sim().Requests()) {
            if (q.bytes.size() > 1 && q.bytes[1] == 0x06) {
                return true;
            }
        }
        return false;
    }));
    ::kill(child.pid, SIGINT);
    const CliRun r = FinishKelvaractl(child);
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_NE(r.err.find("interrupted after "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" of 78 words"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << "no table for a cam that was not written";
    EXPECT_EQ(f.sim().Holding(397), lastBefore);
}

}  // namespace

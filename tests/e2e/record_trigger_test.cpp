// kelvaractl record --trigger on the moving demo drive: the window it keeps
// lies around the first crossing of the level, with the asked share before
// it; Ctrl-C while it waits leaves no file and stops the drive's sampling.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "link_cli_run.h"
#include "sim/sim_drive.h"
#include "support/sim_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs `kelvaractl record` with a trigger as a child process against a drive simulated inside the
// test, and checks its exit status, its stderr and the CSV file. Register 4096 ties the two sides
// together: it reads 1 while the drive samples, so tests poll it to learn that the child is
// waiting, and expect 0 after an orderly end. Tests that disturb a run start the child, wait for
// that 1, interfere, and only then collect the result with FinishKelvaractl.
struct CsvColumns {
    std::string header;
    std::vector<long> time;
    std::vector<double> value;
};

// Takes the first line as header and splits the others at their first comma, so time[i] and
// value[i] belong to the same row. Text that is no number makes std::stol or std::stod throw,
// which fails the test.
CsvColumns ReadCsv(const std::string& text) {
    CsvColumns c;
    std::istringstream lines(text);
    std::getline(lines, c.header);
    std::string line;
    while (std::getline(lines, line)) {
        const auto comma = line.find(',');
        c.time.push_back(std::stol(line.substr(0, comma)));
        c.value.push_back(std::stod(line.substr(comma + 1)));
    }
    return c;
}

// Checks the condition every 5 ms and gives up after 30 seconds. A time-out is only returned, not
// reported, so callers have to assert the result.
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

class RecordTrigger : public testing::Test {
protected:
    RecordTrigger() : drive_(sim::DemoOptions(SimFixture::DemoConfig())) {}

    // No --cfg: the channel's name comes from the configuration the program finds.
    std::vector<std::string> Args(const std::string& trigger, const std::string& pre) {
        // One second at a 2 ms period gives the 500 rows the window test counts on.
        return {"record",    "--device", drive_.path(), "--channels", "电机转速", "--period", "2",
                "--seconds", "1",        "--trigger",   trigger,      "--pre",    pre};
    }

    SimFixture drive_;
};

TEST_F(RecordTrigger, WindowLiesAroundTheCrossingWithItsPreTriggerShare) {
    struct Case {
        std::string trigger;
        std::string pre;
        // Rows expected before the trigger, worked out by hand: 25 % of 500 is 125.
        std::size_t preRows;
        bool rising;
        double level;
    };
    // The channel is given once by its number in the --channels list, counted from 1, and once by
    // its name.
    const Case cases[] = {
        {"1:rising:500", "25", 125, true, 500},
        {"电机转速:falling:-300", "0", 0, false, -300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trigger);
        const auto csv = drive_.dir() / "trig.csv";
        auto args = Args(c.trigger, c.pre);
        args.insert(args.end(), {"--csv", csv.string()});
        const CliRun r = RunKelvaractl(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("kelvaractl: configuration "), std::string::npos) << r.err;
        // Row times start at 2 ms, so the trigger row with index 125 lies at 2 * 126 = 252 ms;
        // with no rows before it, at 2 ms.
        EXPECT_NE(r.err.find("the trigger lies at " + std::to_string(2 * (c.preRows + 1)) + " ms"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(drive_.sim().Holding(4096), 0) << "sampling stopped on the drive";

        std::ifstream in(csv);
        const CsvColumns rows = ReadCsv(std::string(std::istreambuf_iterator<char>(in), {}));
        EXPECT_EQ(rows.header, "time_ms,电机转速");
        // The length is the same whatever the share before the trigger. It is asserted because the
        // rows are indexed directly below.
        ASSERT_EQ(rows.value.size(), 500u);
        for (std::size_t i = 0; i < rows.time.size(); ++i) {
            // An unbroken 2, 4, ... 1000 shows that no sample is lost or doubled where the two
            // parts of the window meet.
            ASSERT_EQ(rows.time[i], static_cast<long>(2 * (i + 1))) << "row " << i;
        }
        const double at = rows.value[c.preRows];
        if (c.preRows > 0) {
            const double before = rows.value[c.preRows - 1];
            // The crossing lies between two neighbouring rows: the one before is still strictly on
            // the near side, the trigger row is on the level or past it.
            EXPECT_TRUE(c.rising ? before < c.level && at >= c.level
                                 : before > c.level && at <= c.level)
                << before << " then " << at;
        } else {
            // With no row before the trigger the crossing itself cannot be seen, so the direction
            // is judged from row 20, 40 ms later.
            EXPECT_TRUE(c.rising ? at >= c.level : at <= c.level) << at;
            // Past the event the move goes on the same way for a while.
            EXPECT_TRUE(c.rising ? rows.value[20] > c.level : rows.value[20] < c.level);
        }
    }
}

TEST_F(RecordTrigger, InterruptWhileWaitingWritesNoFileAndStopsSampling) {
    const auto csv = drive_.dir() / "never.csv";
    // A level out of reach of the demo move keeps the program waiting for its trigger.
    auto args = Args("1:rising:30000", "10");
    args.insert(args.end(), {"--csv", csv.string()});
    const CliChild child = StartKelvaractl(args, drive_.dir());
    // A signal sent before sampling has started would not exercise the stop on the drive.
    ASSERT_TRUE(WaitFor([&] { return drive_.sim().Holding(4096) == 1; }));
    ::kill(child.pid, SIGINT);
    const CliRun r = FinishKelvaractl(child);
    // 128 + SIGINT (2), the status a shell gives for a command ended by Ctrl-C.
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_NE(r.err.find("interrupted before the trigger came"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(csv));
    EXPECT_EQ(drive_.sim().Holding(4096), 0);
}

TEST_F(RecordTrigger, MalformedTriggersAreUsageErrors) {
    // In turn: an unknown direction, a channel number past the single one recorded, a name that is
    // not recorded, an empty level, a level that is no number, and no channel at all.
    for (const std::string trigger :
         {"1:up:5", "2:rising:5", "速度:rising:5", "1:rising:", "1:rising:abc", "rising:5"}) {
        const CliRun r = RunKelvaractl(Args(trigger, "10"));
        EXPECT_EQ(r.status, 2) << trigger << ": " << r.err;
        EXPECT_NE(r.err.find("--trigger"), std::string::npos) << trigger << ": " << r.err;
    }
    // The trigger is well formed here, so the complaint can only concern the share of 95.
    const CliRun r = RunKelvaractl(Args("1:rising:5", "95"));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--pre"), std::string::npos) << r.err;
    // Only 1 would mean sampling; the idle value is not assumed, since no run has written the
    // register.
    EXPECT_NE(drive_.sim().Holding(4096), 1) << "nothing was started";
}

// The drive stops answering while the trigger is awaited: nothing was
// recorded, and since no stop was answered either, the command says the
// drive may still be sampling, never that sampling was stopped or that
// anything was kept.
TEST_F(RecordTrigger, ADriveThatFallsSilentBeforeTheTriggerIsReportedAsItIs) {
    const auto csv = drive_.dir() / "silent.csv";
    auto args = Args("1:rising:30000", "10");
    args.insert(args.end(), {"--csv", csv.string()});
    const CliChild child = StartKelvaractl(args, drive_.dir());
    ASSERT_TRUE(WaitFor([&] { return drive_.sim().Holding(4096) == 1; }));
    // Far more than the program can use up in retries, so its stop request goes unanswered too.
    drive_.sim().DropReplies(100000);
    const CliRun r = FinishKelvaractl(child);
    // Clearing the faults before the child has ended would let its stop request be answered.
    drive_.sim().ClearFaults();
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("the drive stopped answering"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the drive may still be sampling"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing recorded, no file written"), std::string::npos) << r.err;
    // From here on the texts must be absent: find has to return npos.
    EXPECT_EQ(r.err.find("sampling stopped on the drive"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("is kept"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(csv));
}

}  // namespace

// The alarm history on the command line: status --watch records the changes
// of the alarm code it reads, alarms prints them; and the reminder after
// parameter writes that were not stored.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "drive/status/alarm_history.h"
#include "link_cli_run.h"
#include "support/params_drive.h"
#include "support/status_sim_rig.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

// Splits at \n and drops it but keeps a \r before it: "a\r\nb\n" gives "a\r" and "b". A final
// newline adds no empty line, and empty text gives no lines, so the size can be compared with a
// count of records.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Asks every 20 ms for up to 30 s and returns as soon as the condition holds. The condition is
// evaluated once more for the result, so it must be repeatable and free of side effects, and one
// that comes true during the last sleep still counts.
bool WaitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    return done();
}

TEST(AlarmsCli, WatchRecordsEachChangeAndAlarmsPrintsThemNewestFirst) {
    TempDir dir;
    StatusSimRig rig;
    const std::string journal = (dir.path() / "journal.jsonl").string();
    const auto history = dir.path() / "alarms.jsonl";
    // The history is written by another process, so every call reads the file afresh.
    const auto events = [&history] { return ReadAlarmHistory(history).events; };
    // Set before the watch starts, so that the first code it reads is already an alarm and gives
    // the first event.
    rig.drive().SetAlarmCode(12);
    const CliChild watch =
        StartKelvaractl({"status", "--device", rig.drive().SlavePath(), "--cfg",
                         rig.cfgPath().string(), "--watch", "50", "--journal", journal},
                        dir.path());
    // Each code stays until its event is in the file. Changing it sooner could let a code come and
    // go between two polls and never be recorded.
    ASSERT_TRUE(WaitFor([&] { return events().size() == 1; }));
    rig.drive().SetAlarmCode(0);
    ASSERT_TRUE(WaitFor([&] { return events().size() == 2; }));
    rig.drive().SetAlarmCode(12);
    ASSERT_TRUE(WaitFor([&] { return events().size() == 3; }));
    std::this_thread::sleep_for(300ms);  // more polls of the same code add nothing
    kill(watch.pid, SIGINT);
    const CliRun watched = FinishKelvaractl(watch);
    EXPECT_EQ(watched.status, 0) << watched.err;
    // The file holds the oldest event first, the reverse of what the alarms command prints.
    ASSERT_EQ(events().size(), 3u);
    EXPECT_EQ(events()[0].name, "过流");
    EXPECT_EQ(events()[1].code, 0);

    CliRun run = RunKelvaractl({"alarms", "--journal", journal});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;
    // A line starts with its time, which differs from run to run, so only the tail is compared:
    // station 1, an empty drive field, code 12 and its name.
    const std::string newest = "\t1\t\t12\t过流";
    EXPECT_TRUE(lines[0].ends_with(newest)) << lines[0];
    EXPECT_TRUE(lines[1].find("\t1\t\t0\t") != std::string::npos) << lines[1];

    struct Case {
        std::vector<std::string> extra;
        std::size_t lines;
    };
    // Each filter is tried once with a value that keeps all three events and once with one that
    // drops them all. An empty result is still a success with status 0.
    const Case cases[] = {{{"--station", "1"}, 3},
                          {{"--station", "2"}, 0},
                          {{"--since", "2000-01-01"}, 3},
                          {{"--since", "2999-01-01"}, 0}};
    for (const Case& c : cases) {
        std::vector<std::string> args = {"alarms", "--journal", journal};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        run = RunKelvaractl(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Lines(run.out).size(), c.lines) << ::testing::PrintToString(c.extra);
    }

    const std::string csv = (dir.path() / "alarms.csv").string();
    run = RunKelvaractl({"alarms", "--journal", journal, "--csv", csv});
    ASSERT_EQ(run.status, 0) << run.err;
    // Read as binary so that the \r of each row end survives; the rows below are compared with it.
    // Four rows are the header and the three events.
    std::ifstream in(csv, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    const auto rows = Lines(text);
    ASSERT_EQ(rows.size(), 4u) << text;
    EXPECT_EQ(rows[0], "time,station,drive,code,name\r");
    EXPECT_TRUE(rows[1].ends_with(",1,,12,过流\r")) << rows[1];

    // Bad arguments end with status 2 and a message that names the subcommand.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"alarms", "--since", "yesterday"},
          std::vector<std::string>{"alarms", "stray"}}) {
        run = RunKelvaractl(bad);
        EXPECT_EQ(run.status, 2) << ::testing::PrintToString(bad);
        EXPECT_NE(run.err.find("kelvaractl alarms:"), std::string::npos) << run.err;
    }
}

TEST(AlarmsCli, ParameterWritesNotStoredEndWithAReminder) {
    ParamsDrive drive;
    ParamsTestTables tables;
    tables[0] = ParamsRows(10);
    // These limits make 60 and 61 acceptable for P0-05 and 101 a value to refuse.
    tables[0][5].minimum = 0;
    tables[0][5].maximum = 100;
    tables[1] = ParamsRows(2);
    tables[2] = ParamsRows(2);
    tables[3] = ParamsRows(2);
    tables[4] = ParamsRows(2);
    ASSERT_EQ(drive.Start(tables), "");
    drive.Disconnect();
    TempDir dir;
    const std::string journal = (dir.path() / "journal.jsonl").string();
    // Every step is a process of its own, so a count that grows from step to step cannot live in
    // memory. All steps are given the same journal path.
    const auto params = [&](std::vector<std::string> words) {
        std::vector<std::string> args = {"params"};
        args.insert(args.end(), words.begin(), words.end());
        for (const std::string& more :
             {std::string("--device"), drive.DevicePath(), std::string("--cfg"),
              drive.ConfigPath().string(), std::string("--journal"), journal}) {
            args.push_back(more);
        }
        return RunKelvaractl(args);
    };
    const std::string reminder = "not stored permanently";
    struct Step {
        std::vector<std::string> words;
        int status;
        std::string reminderSays;  // empty: no reminder
    };
    // The order matters: P0-05 makes the count 1 and P0-06 makes it 2, the refused 101 adds
    // nothing, and store settles both. The last write therefore says 1 again; without the reset it
    // would have to say at least 2.
    const Step steps[] = {
        {{"set", "P0-05", "60"}, 0, "1 parameter(s)"},
        {{"set", "P0-06", "7"}, 0, "2 parameter(s)"},
        {{"set", "P0-05", "101"}, 1, ""},  // refused before writing: nothing new to say
        {{"store", "--yes"}, 0, ""},
        {{"set", "P0-05", "61"}, 0, "1 parameter(s)"},
    };
    for (const Step& s : steps) {
        const CliRun r = params(s.words);
        SCOPED_TRACE(::testing::PrintToString(s.words));
        EXPECT_EQ(r.status, s.status) << r.err;
        if (s.reminderSays.empty()) {
            EXPECT_EQ(r.err.find(reminder), std::string::npos) << r.err;
        } else {
            // The reminder has to be the last line on stderr, where it is not buried by other
            // output, and must begin with the count.
            const auto lines = Lines(r.err);
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back().rfind(s.reminderSays, 0), 0u) << lines.back();
            EXPECT_NE(lines.back().find(reminder), std::string::npos) << r.err;
        }
    }
}

}  // namespace

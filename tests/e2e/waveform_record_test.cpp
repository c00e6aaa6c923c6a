// kelvaractl record against the simulated drive: the setup it writes, the
// data-rate refusal, the CSV and recording files, and Ctrl-C stopping the
// drive's sampling before the command exits.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/text_util.h"
#include "drive/waveform/waveform_file.h"
#include "link/late_reply_guard.h"
#include "program_paths.h"
#include "support/sim_fixture.h"

namespace {

using namespace std::chrono_literals;

std::string ReadText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A configuration with two recordable variables, as the page would offer them.
std::filesystem::path WriteConfig(const std::filesystem::path& dir) {
    const std::u16string text =
        u"Kelvara record test\r\n[<0>]\r\n[t0]0\r\n#END\r\n[<15>]\r\n"
        u"#[UINT16S][4200][计数][][][]\r\n#[INT16S][2048][速度][][][]\r\n"
        u"#[INT32S][2049][位置][][][]\r\n#END\r\n";
    const auto path = dir / "Define.cfg";
    std::ofstream out(path, std::ios::binary);
    for (char16_t c : text) {
        out.put(static_cast<char>(c & 0xFF));
        out.put(static_cast<char>(c >> 8));
    }
    return path;
}

struct CliRun {
    int status = -1;  // exit status, or 128 + signal
    std::string err;
};

class RecordCommand : public testing::Test {
public:
    RecordCommand() {
        sim::SimOptions options;
        options.config = SimFixture::TestConfig();
        options.wireBaud = 115200;
        fixture_ = std::make_unique<SimFixture>(options);
        cfg_ = WriteConfig(fixture_->dir());
    }

    std::vector<std::string> Args(const std::string& channels, int period, int seconds) {
        return {"record",
                "--device",
                fixture_->path(),
                "--baud",
                "115200",
                "--cfg",
                cfg_.string(),
                "--channels",
                channels,
                "--period",
                std::to_string(period),
                "--seconds",
                std::to_string(seconds)};
    }

    pid_t Spawn(std::vector<std::string> args) {
        const auto errPath = fixture_->dir() / "stderr.txt";
        const pid_t pid = fork();
        if (pid == 0) {
            std::FILE* err = std::freopen(errPath.c_str(), "w", stderr);
            (void)err;
            std::vector<char*> argv;
            std::string exe = KelvaractlPath();
            argv.push_back(exe.data());
            for (auto& a : args) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        return pid;
    }

    CliRun Wait(pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        CliRun r;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.err = ReadText(fixture_->dir() / "stderr.txt");
        return r;
    }

    CliRun Execute(std::vector<std::string> args) { return Wait(Spawn(std::move(args))); }

    // Like Wait, but a run still going after `limit` is killed and reported.
    CliRun WaitAtMost(pid_t pid, std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                Wait(pid);
                ADD_FAILURE() << "still recording " << limit.count() << " s later";
                return {};
            }
            std::this_thread::sleep_for(10ms);
        }
        CliRun r;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.err = ReadText(fixture_->dir() / "stderr.txt");
        return r;
    }

    // Fetches (function 0x55) the drive has received so far.
    std::size_t Fetches() const {
        std::size_t n = 0;
        for (const auto& q : fixture_->sim().Requests()) {
            n += q.bytes.size() > 1 && q.bytes[1] == 0x55;
        }
        return n;
    }

    // Waits until the drive has received `more` fetches beyond those it had.
    bool WaitForFetches(std::size_t more) {
        const std::size_t target = Fetches() + more;
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (Fetches() < target) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    // Waits until the drive has taken `instants` instants and the command has
    // them: a fetch the drive receives after another one was answered (the
    // command asks again only once it has the reply), and both came after
    // those instants.
    bool WaitForFetchedRows(int instants) { return WaitForSampling(instants) && WaitForFetches(2); }

    // Waits until the drive samples and has taken `instants` more instants.
    bool WaitForSampling(int instants) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (fixture_->sim().Holding(4096) != 1) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(5ms);
        }
        const std::uint16_t first = fixture_->sim().Holding(4200);
        while (static_cast<std::uint16_t>(fixture_->sim().Holding(4200) - first) < instants) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    // The next process on the drive's device starts with a late-reply wait
    // learned from a drive that answered `late` after a request, as one left
    // behind by an earlier process would be.
    void InheritLateWait(std::chrono::milliseconds late) {
        rtu::LateGuard guard;
        guard.learned = late;
        guard.marker = rtu::LateStateFile(fixture_->path());
        rtu::HandOverLateState(guard);
    }

    std::unique_ptr<SimFixture> fixture_;
    std::filesystem::path cfg_;
};

TEST_F(RecordCommand, RecordsTheCounterWithoutGapsIntoCsvAndRecording) {
    const auto csv = fixture_->dir() / "rec.csv";
    const auto kvw = fixture_->dir() / "rec.kvw";
    auto args = Args("计数,@2048:INT16S,速度,@2051:INT16S", 1, 2);
    args.insert(args.end(), {"--csv", csv.string(), "--kvw", kvw.string()});
    const CliRun r = Execute(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fixture_->sim().Holding(4096), 0) << "sampling stopped on the drive";

    std::istringstream lines(ReadText(csv));
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "time_ms,计数,@2048:INT16S,速度,@2051:INT16S");
    long previous = -1;
    long rows = 0;
    while (std::getline(lines, line)) {
        ++rows;
        std::istringstream cells(line);
        std::string time, counter;
        std::getline(cells, time, ',');
        std::getline(cells, counter, ',');
        EXPECT_EQ(std::stol(time), rows);
        const long value = std::stol(counter);
        if (previous >= 0) {
            ASSERT_EQ((value - previous + 65536) % 65536, 1) << "row " << rows;
        }
        previous = value;
    }
    // The drive sampled from the set-up until the stop, which the command
    // sends once its two seconds are up: nothing was lost or taken twice, so
    // the rows are what it sampled (the counter said so above), and the
    // command's own count is the file's.
    EXPECT_GE(rows, 1000);
    EXPECT_NE(r.err.find(std::to_string(rows) + " sample instants recorded\n"), std::string::npos)
        << r.err;

    WaveformFile f;
    std::u16string error;
    ASSERT_EQ(ReadWaveformFile(kvw, 4, f, error), WaveformReadResult::Ok);
    std::size_t points = 0;
    for (const auto& l : f.lines) {
        points += l.points.size();
        EXPECT_TRUE(l.visible);
    }
    EXPECT_EQ(f.lines[0].points.size(), static_cast<std::size_t>(rows));
    EXPECT_EQ(std::filesystem::file_size(kvw), 137 + 4 * 45 + 8 * points);
    EXPECT_EQ(f.comboSelection, (std::array<std::int32_t, 4>{0, -1, 1, -1}));
    EXPECT_EQ(f.samplePeriod, 1);
}

TEST_F(RecordCommand, RefusalsExitOneWithTheMessage) {
    // Four 32-bit channels at 1 ms exceed what 115200 bit/s carries.
    CliRun r = Execute(Args("位置,位置,位置,位置", 1, 1));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("波特率115200bps状态下，1ms读取数据应小于10.4字节"), std::string::npos)
        << r.err;
    for (const auto& q : fixture_->sim().Requests()) {
        EXPECT_NE(q.bytes.at(1), 0x10) << "nothing written";
    }

    r = Execute(Args("nosuch", 1, 1));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("nosuch"), std::string::npos);

    fixture_->sim().ExceptionForFunction(0x10, 6);
    r = Execute(Args("@4200:UINT16S", 1, 1));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("起始地址4096写入8个数据失败，失败代码:6"), std::string::npos) << r.err;
    fixture_->sim().ClearFaults();
}

TEST_F(RecordCommand, InterruptStopsSamplingOnTheDrive) {
    const auto csv = fixture_->dir() / "cut.csv";
    auto args = Args("@4200:UINT16S", 1, 600);
    args.insert(args.end(), {"--csv", csv.string()});
    const pid_t pid = Spawn(args);
    ASSERT_TRUE(WaitForFetchedRows(1));
    kill(pid, SIGINT);
    const CliRun r = Wait(pid);
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_EQ(fixture_->sim().Holding(4096), 0);
    EXPECT_NE(ReadText(csv).find("time_ms,@4200:UINT16S\n1,"), std::string::npos);
}

// Rows of a CSV of "time_ms,counter" as (time, counter) pairs.
std::vector<std::pair<long, long>> CounterRows(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    std::vector<std::pair<long, long>> rows;
    while (std::getline(lines, line)) {
        const auto comma = line.find(',');
        rows.emplace_back(std::stol(line.substr(0, comma)), std::stol(line.substr(comma + 1)));
    }
    return rows;
}

// True when the command said it could size a gap only by an estimate.
bool SaidEstimated(const std::string& err) {
    return err.find("(an estimate") != std::string::npos ||
           err.find("(estimated)") != std::string::npos;
}

// The rows' instants by the time column against the drive's sample counter,
// the drive's own clock. A gap sized from fetches that pinned it down leaves
// every row at most one instant off the counter. On a loaded host no fetch
// may be narrow enough; the command then says its figure is an estimate, and
// only the rows' order is held to. The result: whether the command said so.
bool ExpectRowsOnTheDrivesClock(const std::vector<std::pair<long, long>>& rows, long period,
                                const std::string& err, const std::string& what) {
    const bool estimated = SaidEstimated(err);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const long byTime = (rows[i].first - rows[0].first) / period;
        const long byCounter = (rows[i].second - rows[0].second + 65536) % 65536;
        const bool inOrder = rows[i].first > rows[i - 1].first;
        if (!inOrder || (!estimated && std::abs(byTime - byCounter) > 1)) {
            // One row says it; the rest would repeat it.
            ADD_FAILURE() << what << ", row " << i << " at " << rows[i].first
                          << " ms holds instant " << byCounter << " of the drive, not " << byTime
                          << ": " << err;
            break;
        }
    }
    return estimated;
}

TEST_F(RecordCommand, FailedStartStopsTheDrivesSampling) {
    fixture_->sim().DropReplies(1);  // the setup is taken, its reply lost
    const CliRun r = Execute(Args("@4200:UINT16S", 1, 1));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("起始地址4096写入8个数据失败，失败代码:0"), std::string::npos) << r.err;
    EXPECT_EQ(fixture_->sim().Holding(4096), 0) << "sampling stopped on the drive";
}

// The line vanishes mid-recording: the command ends at once and keeps what it
// recorded, saying it is partial.
TEST_F(RecordCommand, LostDeviceEndsTheRecordingAndKeepsItsRows) {
    const auto csv = fixture_->dir() / "lost.csv";
    auto args = Args("@4200:UINT16S", 1, 600);
    args.insert(args.end(), {"--csv", csv.string()});
    const pid_t pid = Spawn(args);
    ASSERT_TRUE(WaitForFetchedRows(300));
    fixture_->sim().CloseLine();
    const CliRun r = WaitAtMost(pid, 60s);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("the device is gone"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("partial"), std::string::npos) << r.err;
    const auto rows = CounterRows(ReadText(csv));
    ASSERT_GE(rows.size(), 100u);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].first, rows[i - 1].first + 1) << "row " << i;
    }
}

// The drive refuses the final stop: the rows are kept, and the command says
// the drive may still be sampling after trying the stop more than once.
TEST_F(RecordCommand, RefusedStopKeepsTheDataAndSaysTheDriveMayStillSample) {
    const auto csv = fixture_->dir() / "refused.csv";
    auto args = Args("@4200:UINT16S", 1, 2);
    args.insert(args.end(), {"--csv", csv.string()});
    // Single-register writes only: the set-up (a block write) is taken, the
    // stop refused whenever it comes.
    fixture_->sim().ExceptionForWrite(4096, 7);
    const CliRun r = Execute(args);
    fixture_->sim().ClearFaults();
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("地址4096写入失败，失败代码:7"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the drive may still be sampling"), std::string::npos) << r.err;
    int stops = 0;
    for (const auto& q : fixture_->sim().Requests()) {
        stops += q.bytes.size() == 8 && q.bytes[1] == 0x06 && q.bytes[2] == 0x10 && q.bytes[3] == 0;
    }
    EXPECT_GT(stops, 4) << "the stop is tried again";
    EXPECT_GE(CounterRows(ReadText(csv)).size(), 50u);
}

// Failed fetches mid-run: a dropped reply takes its samples with it, an
// exception leaves them on the drive for the next fetch. Either way the
// command says so, and the rows keep the drive's time: a gap shows as a jump
// of the time column, never as later rows moved up. `inherited` is the
// late-reply wait the command starts with (none: 0).
void CheckFailedFetches(RecordCommand& t, SimFixture& fixture,
                        std::chrono::milliseconds inherited) {
    struct Case {
        const char* what;
        std::function<void(sim::SimDrive&)> fault;
        bool samplesLost;
    };
    const Case cases[] = {
        {"dropped replies", [](sim::SimDrive& d) { d.DropReplies(5); }, true},
        {"exception replies",
         [&t](sim::SimDrive& d) {
             d.ExceptionForFunction(0x55, 4);
             EXPECT_TRUE(t.WaitForFetches(2)) << "two fetches refused";
             d.ExceptionForFunction(0x55, 0);
         },
         false},
    };
    constexpr int kPeriod = 20;
    for (const Case& c : cases) {
        if (inherited.count() > 0) {
            t.InheritLateWait(inherited);
        }
        const auto csv = fixture.dir() / "gap.csv";
        auto args = t.Args("@4200:UINT16S", kPeriod, 3);
        args.insert(args.end(), {"--csv", csv.string()});
        const pid_t pid = t.Spawn(args);
        ASSERT_TRUE(t.WaitForSampling(20)) << c.what;
        c.fault(fixture.sim());
        const CliRun r = t.WaitAtMost(pid, 90s);
        fixture.sim().ClearFaults();
        EXPECT_NE(r.err.find("fetches failed"), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(fixture.sim().Holding(4096), 0) << c.what;

        const auto rows = CounterRows(ReadText(csv));
        ASSERT_GE(rows.size(), 20u) << c.what;
        ExpectRowsOnTheDrivesClock(rows, kPeriod, r.err, c.what);
        long longestStep = 0;
        for (std::size_t i = 1; i < rows.size(); ++i) {
            longestStep = std::max(longestStep, rows[i].first - rows[i - 1].first);
        }
        if (c.samplesLost) {
            EXPECT_EQ(r.status, 1) << c.what << ": " << r.err;
            EXPECT_NE(r.err.find("sample instants lost"), std::string::npos) << r.err;
            EXPECT_GT(longestStep, 2 * kPeriod) << c.what << ": the gap shows in the time column";
        }
    }
}

TEST_F(RecordCommand, FailedFetchesKeepTheTimeColumnTrueToTheDrivesClock) {
    CheckFailedFetches(*this, *fixture_, 0ms);
}

// A drive once seen answering a second late makes the link wait about one and
// a half seconds after every failed request, the stop included: the gaps are
// still sized from the drive's clock and not from when the stop got through.
TEST_F(RecordCommand, FailedFetchesAfterALongLateReplyWaitKeepTheTimeColumnTrue) {
    CheckFailedFetches(*this, *fixture_, 1002ms);
}

// Arguments that cannot make a recording are refused with the reason before
// anything is written to the drive.
TEST_F(RecordCommand, ArgumentsThatCannotRecordAreRefusedBeforeTheDriveIsTouched) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* reason;
    };
    auto with = [&](std::vector<std::string> extra, const std::string& channels = "@4200:UINT16S",
                    int seconds = 1) {
        auto args = Args(channels, 10, seconds);
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    const Case cases[] = {
        {"a 32-bit channel at the last register", with({}, "@65535:INT32S"), "65536"},
        {"--pre without --trigger", with({"--pre", "20"}), "--pre"},
        {"no time to record", with({}, "@4200:UINT16S", 0), "--seconds"},
        {"--kvw names a folder", with({"--kvw", fixture_->dir().string()}), "folder"},
        {"--csv in a missing folder",
         with({"--csv", (fixture_->dir() / "nosuch" / "r.csv").string()}), "r.csv"},
    };
    for (const Case& c : cases) {
        fixture_->sim().ClearRequests();
        const CliRun r = Execute(c.args);
        EXPECT_NE(r.status, 0) << c.what;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.what << ": " << r.err;
        for (const auto& q : fixture_->sim().Requests()) {
            EXPECT_NE(q.bytes.at(1), 0x10) << c.what << ": nothing written";
        }
    }
}

// Fetch replies that come 400 ms late: a late batch is never taken as the
// answer to a later fetch, every row keeps the drive's own instant, and the
// summary's figure is what the counter says is missing.
TEST_F(RecordCommand, LateFetchRepliesKeepTheTimeColumnAndTheLossTrue) {
    constexpr int kPeriod = 20;
    const int lateCounts[] = {2, 6};
    for (const int late : lateCounts) {
        const auto csv = fixture_->dir() / "late.csv";
        auto args = Args("@4200:UINT16S", kPeriod, 6);
        args.insert(args.end(), {"--csv", csv.string()});
        const pid_t pid = Spawn(args);
        ASSERT_TRUE(WaitForSampling(20)) << late;
        fixture_->sim().DelayReplies(late, 400);
        const CliRun r = WaitAtMost(pid, 60s);
        fixture_->sim().ClearFaults();
        const auto rows = CounterRows(ReadText(csv));
        ASSERT_GE(rows.size(), 20u) << late << ": " << r.err;
        const bool estimated =
            ExpectRowsOnTheDrivesClock(rows, kPeriod, r.err, std::to_string(late) + " late");
        long missing = 0;
        for (std::size_t i = 1; i < rows.size(); ++i) {
            missing += (rows[i].second - rows[i - 1].second + 65536) % 65536 - 1;
        }
        const std::string summary = "fetches failed; ";
        const auto at = r.err.find(summary);
        ASSERT_NE(at, std::string::npos) << late << ": " << r.err;
        const long said = std::stol(r.err.substr(at + summary.size()));
        if (!estimated) {
            EXPECT_LE(std::abs(said - missing), late) << late << ": " << r.err;
            EXPECT_EQ(r.status, missing > 0 ? 1 : 0) << r.err;
        } else if (said > 0) {
            EXPECT_EQ(r.status, 1) << r.err;
        }
    }
}

// The CSV's output fills up during the run (stdout on a full device): the
// recording file is still written whole, and the command names the output
// that failed.
TEST_F(RecordCommand, AnOutputThatFailsMidRunCostsTheOtherOneNothing) {
    const auto kvw = fixture_->dir() / "kept.kvw";
    const auto err = fixture_->dir() / "full.txt";
    std::string command = KelvaractlPath();
    auto args = Args("@4200:UINT16S", 10, 1);
    args.insert(args.end(), {"--csv", "-", "--kvw", kvw.string()});
    for (const auto& a : args) {
        command += " '" + a + "'";
    }
    command += " > /dev/full 2> '" + err.string() + "'";
    const int status = std::system(command.c_str());
    const std::string said = ReadText(err);
    ASSERT_TRUE(WIFEXITED(status)) << said;
    EXPECT_EQ(WEXITSTATUS(status), 1) << said;
    EXPECT_NE(said.find("the CSV - failed"), std::string::npos) << said;
    EXPECT_NE(said.find("the recording " + kvw.string() + " was written"), std::string::npos)
        << said;
    EXPECT_EQ(fixture_->sim().Holding(4096), 0) << "sampling stopped on the drive";

    WaveformFile f;
    std::u16string error;
    ASSERT_EQ(ReadWaveformFile(kvw, 4, f, error), WaveformReadResult::Ok);
    const auto& points = f.lines[0].points;
    ASSERT_GE(points.size(), 50u);
    for (std::size_t i = 1; i < points.size(); ++i) {
        ASSERT_EQ((std::lround(points[i] - points[i - 1]) + 65536) % 65536, 1) << "point " << i;
    }
}

}  // namespace

// `kelvaractl status` against the simulated drive.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "link_cli_run.h"
#include "program_paths.h"
#include "support/status_sim_rig.h"

namespace {

// Runs the status command against a simulated drive and checks its printed page, error text, exit
// status and CSV log. SetUp() gives each test a fresh rig, whose registers, alarm code and faults
// the test sets before a single run through Status(), which returns once the command has ended.
// The watch test instead has a forked shell run the text from Command(), changes a register
// meanwhile, and polls the log with ReadFile() to see how far the child has got.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class StatusCliTest : public ::testing::Test {
protected:
    void SetUp() override { rig_ = std::make_unique<StatusSimRig>(); }

    // The result is shell text: the configuration path is quoted here, while `extra` goes in as it
    // is, so callers quote their own paths.
    std::string Command(const std::string& extra) {
        return std::string(KelvaractlPath()) + " status --device " + rig_->drive().SlavePath() +
               " --cfg '" + rig_->cfgPath().string() + "' " + extra;
    }
    CliRun Status(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {"status", "--device", rig_->drive().SlavePath(), "--cfg",
                                         rig_->cfgPath().string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunKelvaractl(args);
    }
    sim::SimDrive& drive() { return rig_->drive(); }

    TempDir dir_;
    std::unique_ptr<StatusSimRig> rig_;
};

TEST_F(StatusCliTest, PrintsWhatThePageShows) {
    drive().SetHolding(2050, 123);
    // 32-bit values take two registers, low word first: 0x0000 and 0xFFFF make 0xFFFF0000, printed
    // as -65536. The 5 in 2062 is likewise the low word of the U32 row.
    drive().SetHolding(2060, 0x0000);
    drive().SetHolding(2061, 0xFFFF);
    drive().SetHolding(2062, 0x0005);
    drive().SetHolding(2070, 250);
    drive().SetAlarmCode(12);
    // The lowest bit is printed first: bits 0 and 3 give 100100000, and the active-low second
    // input turns that into 110100000. Coil bit 5 becomes the sixth digit.
    rig_->SetInputs(0b1001);
    rig_->SetCoils(0b100000);
    const CliRun run = Status();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "S16\t12.3\trpm\n"
              "S32\t-65536\tp\n"
              "U32\t5\tp\n"
              "U16\t2.5\tV\n"
              "Below\t----\tx\n"
              "Above\t----\tx\n"
              "Edge\t----\tx\n"
              "AlarmWord\t12\t-\n"
              "代码:12\n名称:过流\n处理:检查电机接线\n检查负载\n\n"
              // input 2 is active low
              "IN 110100000\n"
              "OUT 000001\n");
}

TEST_F(StatusCliTest, UnknownAlarmCodeShowsRowZerosText) {
    // The code is still printed as 65535; just the name and the handling text come from row 0.
    drive().SetAlarmCode(65535);
    const CliRun run = Status();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("代码:65535\n名称:运行正常\n处理:运行正常\n"), std::string::npos);
}

TEST_F(StatusCliTest, FailedBlockReadExitsWithTheMessage) {
    drive().ExceptionForRegister(2068, 2);
    const CliRun run = Status();
    EXPECT_EQ(run.status, 1);
    // The block at 2048 is not refused here, yet nothing is printed: a failed read leaves no
    // partial page on stdout.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "起始地址2068读取14个数据失败，失败代码:2, "
              "代码解析:通讯传输错误，SCI接收寄存器地址错误\n");
}

// A poll that fails on the line says what happened there, not a code read
// from the bad reply's bytes.
TEST_F(StatusCliTest, FailedBlockReadOnTheLineNamesTheFault) {
    drive().CorruptCrc(1000);
    const CliRun run = Status();
    drive().ClearFaults();
    EXPECT_EQ(run.status, 1);
    // rfind() from position 0 tests for a prefix, so text after the fault's name is left open.
    EXPECT_EQ(
        run.err.rfind("起始地址2048读取20个数据失败，失败代码:0, 代码解析:应答CRC校验失败", 0), 0u)
        << run.err;
}

TEST_F(StatusCliTest, BadOptionsAreUsageErrors) {
    const std::vector<std::string> cases[] = {
        {"--watch", "0"}, {"--watch", "x"}, {"--csv"}, {"--bogus", "1"}, {"stray"}};
    for (const auto& extra : cases) {
        const CliRun run = Status(extra);
        EXPECT_EQ(run.status, 2) << ::testing::PrintToString(extra);
        EXPECT_NE(run.err.find("kelvaractl status:"), std::string::npos)
            << ::testing::PrintToString(extra);
    }
}

TEST_F(StatusCliTest, WatchLogsRowsToCsvUntilInterrupted) {
    const auto csv = dir_.path() / "log.csv";
    {
        std::ofstream(csv) << "";  // an existing empty log still gets its header
    }
    const std::string command = Command("--watch 50 --csv '" + csv.string() + "'") + " >'" +
                                (dir_.path() / "out.txt").string() + "' 2>/dev/null";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // exec replaces the shell with the program, so SIGINT reaches the program itself and
        // waitpid() returns its status.
        execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    drive().SetHolding(2050, 10);
    auto rows = [&] {
        const std::string text = ReadFile(csv);
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Four line ends are the header and three rows.
    while (rows() < 4 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    drive().SetHolding(2050, 20);
    // Counting restarts after the change. A row already under way may still hold the old value, so
    // three more are awaited, within the same deadline.
    const int seen = rows();
    while (rows() < seen + 3 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(child, SIGINT);
    int raw = 0;
    ASSERT_EQ(waitpid(child, &raw, 0), child);
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0);

    std::istringstream lines(ReadFile(csv));
    std::string line;
    std::getline(lines, line);
    // Lines end in CR LF and getline() removes only the LF, so the CR stays in the comparison.
    EXPECT_EQ(line, "time,S16,S32,U32,U16,Below,Above,Edge,AlarmWord\r");
    int withOne = 0;
    int withTwo = 0;
    while (std::getline(lines, line)) {
        // The time stamp has 23 characters and its comma is the 24th, so the index and the search
        // below stay within the line.
        ASSERT_GE(line.size(), 24u);
        EXPECT_EQ(line[4], '-');  // 2026-12-14 05:41:12.345,...
        const std::string values = line.substr(line.find(','));
        // Register 2050 is shown at a tenth, so 10 logs as 1 and 20 as 2. Rows are counted, not
        // matched in order, because the first may precede the write of 10.
        withOne += values.rfind(",1,0,0,0,----,----,----,0\r", 0) == 0;
        withTwo += values.rfind(",2,0,0,0,----,----,----,0\r", 0) == 0;
    }
    EXPECT_GE(withOne, 1);
    EXPECT_GE(withTwo, 1);
    const std::string out = ReadFile(dir_.path() / "out.txt");
    EXPECT_NE(out.find("S16\t1\trpm\n"), std::string::npos);
    // The leading line feed requires text before this row, so the new value was printed after
    // earlier output.
    EXPECT_NE(out.find("\nS16\t2\trpm\n"), std::string::npos);
}

}  // namespace

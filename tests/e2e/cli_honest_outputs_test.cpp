// Commands that read or write files stay honest: inputs bounded like files,
// "-" is stdout everywhere, outputs checked before a recording starts, a row
// written whole or not at all, and refusals with their reason.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "link_cli_run.h"
#include "program_paths.h"
#include "sim/sim_drive.h"
#include "support/file_size_limit.h"
#include "support/sim_fixture.h"
#include "support/status_sim_rig.h"
#include "support/temp_dir.h"

namespace {

std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Not a journal: a folder, a FIFO, an endless device, a missing file. Each is
// refused at once with a reason, never read for ever.
TEST(CliInputs, JournalThatIsNoFileIsRefusedWithAReason) {
    TempDir dir;
    const auto fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        const char* why;
    };
    const Case cases[] = {
        {dir.path().string(), "is a directory"},
        {fifo.string(), "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {(dir.path() / "missing.jsonl").string(), "no such file"},
    };
    for (const Case& c : cases) {
        const CliRun r = RunKelvaractl({"journal", "--journal", c.path});
        EXPECT_EQ(r.status, 1) << c.path << ": " << r.err;
        EXPECT_NE(r.err.find(c.why), std::string::npos) << c.path << ": " << r.err;
    }
}

// An endless standard input is read no further than a cam table can be long.
TEST(CliInputs, CamPointsFromAnEndlessStdinAreRefused) {
    const std::string command =
        std::string(KelvaractlPath()) + " cam write --points - --device /dev/null < /dev/zero 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) {
        out += chunk;
    }
    const int status = ::pclose(pipe);
    EXPECT_NE(status, 0) << out;
    EXPECT_NE(out.find("too long for a cam table"), std::string::npos) << out;
}

// "--csv -" is stdout for the journal as for every other command.
TEST(CliOutputs, JournalCsvDashIsStdout) {
    TempDir dir;
    const auto journal = dir.path() / "journal.jsonl";
    std::ofstream(journal) << "";
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const CliRun r = RunKelvaractl({"journal", "--journal", journal.string(), "--csv", "-"});
    std::filesystem::current_path(cwd);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "-"));
    EXPECT_FALSE(r.out.empty()) << "the CSV header goes to stdout";
}

class StatusOutputs : public ::testing::Test {
protected:
    void SetUp() override { rig = std::make_unique<StatusSimRig>(); }
    std::vector<std::string> Args(std::vector<std::string> extra) {
        std::vector<std::string> args = {"status", "--device", rig->drive().SlavePath(), "--cfg",
                                         rig->cfgPath().string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    std::unique_ptr<StatusSimRig> rig;
    TempDir dir;
};

TEST_F(StatusOutputs, CsvDashIsStdoutAndCarriesTheRowsAlone) {
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const CliRun r = RunKelvaractl(Args({"--csv", "-"}));
    std::filesystem::current_path(cwd);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "-"));
    ASSERT_EQ(r.out.rfind("time,", 0), 0u) << r.out;
    // The header and one row, nothing of the human view in between.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
}

// A row that does not fit on the disk leaves no half line: the file keeps its
// whole rows and says so.
TEST_F(StatusOutputs, AFailedRowWriteLeavesTheCsvWhole) {
    if (!FileSizeLimit::Available()) {
        GTEST_SKIP() << "no file size limit here";
    }
    const auto csv = dir.path() / "log.csv";
    ASSERT_EQ(RunKelvaractl(Args({"--csv", csv.string()})).status, 0);
    const std::string before = Slurp(csv);
    CliRun r;
    {
        // Room for a few bytes more than there is, never for a whole row.
        const FileSizeLimit limit(before.size() + 10);
        r = RunKelvaractl(Args({"--csv", csv.string()}));
    }
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("could not be written"), std::string::npos) << r.err;
    EXPECT_EQ(Slurp(csv), before) << "rows whole or absent";
    EXPECT_EQ(RunKelvaractl(Args({"--csv", csv.string()})).status, 0);
    const std::string after = Slurp(csv);
    EXPECT_EQ(std::count(after.begin(), after.end(), '\n'),
              std::count(before.begin(), before.end(), '\n') + 1)
        << after;
}

// The drive goes away and comes back on the same path (a simulated drive
// started again): the watch reports the failures and then logs rows again.
TEST(StatusWatch, RecoversWhenTheDriveIsBack) {
    TempDir dir;
    sim::SimOptions options;
    options.cfgPath = status_test::WriteCfg(dir.path(), status_test::DefaultSections());
    options.linkPath = dir.path() / "line";
    auto drive = std::make_unique<sim::SimDrive>(options);
    std::string error;
    ASSERT_TRUE(drive->Start(&error)) << error;
    const auto csv = dir.path() / "log.csv";
    const CliChild child =
        StartKelvaractl({"status", "--device", options.linkPath.string(), "--cfg",
                         options.cfgPath.string(), "--watch", "50", "--csv", csv.string()},
                        dir.path());
    auto rows = [&] {
        const std::string text = Slurp(csv);
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    };
    auto waitRows = [&](int n) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (rows() < n && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return rows() >= n;
    };
    ASSERT_TRUE(waitRows(3));
    drive.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    drive = std::make_unique<sim::SimDrive>(options);
    ASSERT_TRUE(drive->Start(&error)) << error;
    const int before = rows();
    EXPECT_TRUE(waitRows(before + 3)) << "the watch logs again once the drive is back";
    ::kill(child.pid, SIGINT);
    const CliRun r = FinishKelvaractl(child);
    EXPECT_NE(r.err.find("失败"), std::string::npos) << "the failures were reported: " << r.err;
}

// A configuration other commands refuse is refused by notch apply too,
// before anything is written to the drive.
TEST(CliConfig, NotchApplyRefusesAConfigurationWithoutParameters) {
    SimFixture fixture;
    ASSERT_TRUE(fixture.started());
    const auto cfg = fixture.dir() / "bad.cfg";
    std::ofstream(cfg, std::ios::binary) << "\xFF\xFE";
    fixture.sim().ClearRequests();
    const CliRun r =
        RunKelvaractl({"notch", "apply", "--cfg", cfg.string(), "--device", fixture.path()});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("no parameter table"), std::string::npos) << r.err;
    EXPECT_TRUE(fixture.sim().Requests().empty()) << "nothing sent to the drive";
}

// Every reply of a cam write corrupted: the failure line names the CRC error,
// not a drive's code read from the bad reply's own bytes.
TEST(CliMessages, CamWriteNamesTheLinesFault) {
    SimFixture fixture;
    ASSERT_TRUE(fixture.started());
    const auto points = fixture.dir() / "cam.csv";
    // With a byte-order mark, as a spreadsheet saves it.
    std::ofstream(points, std::ios::binary)
        << "\xEF\xBB\xBF"
           "0,0\n60,10\n120,20\n180,30\n240,40\n300,50\n360,60\n";
    fixture.sim().CorruptCrc(1000);
    const CliRun r = RunKelvaractl({"cam", "write", "--points", points.string(), "--device",
                                    fixture.path(), "--cfg", SimFixture::DemoConfig().string(),
                                    "--journal", (fixture.dir() / "j.jsonl").string()});
    fixture.sim().ClearFaults();
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("CRC"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("功能码不是03 06"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("line 1"), std::string::npos) << "the byte-order mark is no fault";
}

// A parameter read or write that failed on the line says what happened there
// (a CRC error, a reply from another station), with no code taken from the
// bad reply's own bytes.
TEST(CliMessages, ParameterFailuresNameTheLinesFault) {
    SimFixture fixture;
    ASSERT_TRUE(fixture.started());
    struct Case {
        const char* what;
        std::function<void(sim::SimDrive&)> fault;
        std::vector<std::string> command;
        const char* cause;
    };
    const Case cases[] = {
        {"get, CRC",
         [](sim::SimDrive& d) { d.CorruptCrc(1000); },
         {"params", "get", "P0-23"},
         "应答CRC校验失败"},
        {"get, station 7",
         [](sim::SimDrive& d) { d.AnswerFromStation(1000, 7); },
         {"params", "get", "P0-23"},
         "应答来自站号7"},
        {"set, CRC",
         [](sim::SimDrive& d) { d.CorruptCrc(1000); },
         {"params", "set", "P0-23", "0"},
         "应答CRC校验失败"},
        {"set, station 7",
         [](sim::SimDrive& d) { d.AnswerFromStation(1000, 7); },
         {"params", "set", "P0-23", "0"},
         "应答来自站号7"},
    };
    for (const Case& c : cases) {
        c.fault(fixture.sim());
        auto args = c.command;
        args.insert(args.end(),
                    {"--device", fixture.path(), "--cfg", SimFixture::DemoConfig().string(),
                     "--journal", (fixture.dir() / "j.jsonl").string()});
        const CliRun r = RunKelvaractl(args);
        fixture.sim().ClearFaults();
        EXPECT_EQ(r.status, 1) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(std::string("失败代码:0, 代码解析:") + c.cause), std::string::npos)
            << c.what << ": " << r.err;
    }
}

}  // namespace

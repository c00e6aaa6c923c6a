// kelvaractl against a line and files that misbehave: late replies, files
// that are no regular files, configurations that lack what a command needs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "drive/params/parameter_file.h"
#include "link_cli_run.h"
#include "support/params_drive.h"
#include "support/sim_fixture.h"

namespace {

// Reads byte for byte. A file that cannot be opened gives an empty string, so comparing with known
// content also proves that the file is there.
std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CliFaults : public ::testing::Test {
protected:
    void SetUp() override {
        ParamsTestTables tables;
        for (auto& t : tables) {
            t = ParamsRows(40);
        }
        const std::string error = drive.Start(tables);
        ASSERT_TRUE(error.empty()) << error;
        drive.Disconnect();
        for (int g = 0; g < 5; ++g) {
            for (int r = 0; r < 40; ++r) {
                // Each register holds a value that tells its own place: P2-07 is register 207 and
                // holds 1207. A block that lands one request off is then visible in every value.
                drive.sim().SetHolding(100 * g + r, static_cast<std::uint16_t>(1000 + 100 * g + r));
            }
        }
    }
    CliRun Run(std::vector<std::string> args, const std::string& cfg) {
        // The common options go at the end, so each case's words start with the command.
        args.insert(args.end(), {"--device", drive.DevicePath(), "--cfg", cfg});
        return RunKelvaractl(args);
    }
    std::string Path(const char* name) const { return (drive.Dir() / name).string(); }
    std::string Cfg() const { return drive.ConfigPath().string(); }

    ParamsDrive drive;
};

// Replies 150 ms late with a 100 ms time-out: each late reply used to answer
// the next request, shifting every later block by one request while the
// command exited 0. A backup either fails or holds the drive's values.
TEST_F(CliFaults, LateRepliesNeverShiftABackup) {
    struct Case {
        const char* what;
        int lateReplies;
        bool succeeds;
    };
    // One late reply can be made up for by asking again. 100000 is far more than a backup of 200
    // parameters needs, so there every attempt runs into the time-out.
    const Case cases[] = {
        {"one late reply", 1, true},
        {"every reply late", 100000, false},
    };
    for (const Case& c : cases) {
        const std::string file = Path("b.dat");
        // Removes what the previous case wrote; otherwise the check for a missing file could look
        // at an old backup.
        std::filesystem::remove(file);
        drive.sim().DelayReplies(c.lateReplies, 150);
        const CliRun r = Run({"params", "backup", file, "--timeout", "100"}, Cfg());
        // Most of the 100000 delays are still pending here and would carry over into later
        // commands.
        drive.sim().ClearFaults();
        EXPECT_EQ(r.status == 0, c.succeeds) << c.what << ": " << r.err;
        if (r.status != 0) {
            // A failed backup must leave no file, not even a partial one that could later be taken
            // for a good one.
            EXPECT_FALSE(std::filesystem::exists(file)) << c.what;
            continue;
        }
        const ParameterFileLoad load = ReadParameterFile(file, {40, 40, 40, 40, 40});
        ASSERT_EQ(load.status, ParameterFileStatus::Ok) << c.what;
        for (int g = 0; g < 5; ++g) {
            for (int row = 0; row < 40; ++row) {
                EXPECT_EQ(load.values[g][row], 1000 + 100 * g + row)
                    << c.what << ": P" << g << "-" << row;
            }
        }
    }
}

TEST_F(CliFaults, InputsThatAreNoRegularFilesAreRefusedWithAReason) {
    const std::string fifo = Path("fifo");
    // Opening a fifo for reading blocks until someone writes to it, and /dev/zero never ends. The
    // command has to look at the kind of file first, or it would hang here instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string dir = drive.Dir().string();
    const std::string demo = SimFixture::DemoConfig().string();
    struct Case {
        std::vector<std::string> args;
        std::string cfg;
        int status;
        const char* err;
    };
    // The status tells which input was at fault: 1 for a data file, 2 for the configuration.
    const Case cases[] = {
        {{"cam", "write", "--points", dir}, demo, 1, "is a directory"},
        {{"cam", "write", "--points", "/dev/zero"}, demo, 1, "not a regular file"},
        {{"cam", "write", "--points", fifo}, demo, 1, "not a regular file"},
        {{"params", "import", fifo}, Cfg(), 1, ""},
        {{"params", "show", dir}, Cfg(), 1, ""},
        {{"params", "backup", Path("x.dat")}, fifo, 2, "not a regular file"},
        {{"status"}, dir, 2, "is a directory"},
    };
    for (const Case& c : cases) {
        const CliRun r = Run(c.args, c.cfg);
        EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args[1] << ": " << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.err << ": " << r.err;
    }
    // The configuration is refused before the backup creates its output file.
    EXPECT_FALSE(std::filesystem::exists(Path("x.dat")));
}

TEST_F(CliFaults, ConfigurationWithoutWhatTheCommandNeedsIsRefused) {
    const std::string plain = Path("hostname");
    // An ordinary readable text file, so opening it succeeds and the refusal must come from what
    // it lacks.
    std::ofstream(plain) << "kelvara-bench\n";
    const std::string missing = Path("no-such.cfg");
    std::ofstream(Path("old.dat")) << "old";
    struct Case {
        std::vector<std::string> args;
        std::string cfg;
        const char* err;
    };
    const Case cases[] = {
        {{"params", "backup", Path("x.dat")}, plain, "holds no parameter table"},
        {{"params", "import", Path("old.dat")}, plain, "holds no parameter table"},
        {{"status"}, plain, "holds no state values"},
        {{"status"}, missing, "no such file"},
        {{"cam", "read"}, plain, "holds no cam address"},
    };
    // Drops the traffic of the setup, so that the check at the end covers just these commands.
    drive.sim().ClearRequests();
    for (const Case& c : cases) {
        const CliRun r = Run(c.args, c.cfg);
        EXPECT_EQ(r.status, 2) << c.args[0] << ": " << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.err << ": " << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(Path("x.dat")));
    // The refused import must also leave its input file unchanged.
    EXPECT_EQ(Slurp(Path("old.dat")), "old");
    EXPECT_TRUE(drive.sim().Requests().empty()) << "nothing sent to the drive";
}

}  // namespace

// kelvaractl params against the simulated drive.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "drive/params/parameter_file.h"
#include "program_paths.h"
#include "support/params_drive.h"

namespace {

// Both output streams and the exit code of one run. The status stays -1 unless the shell exited
// normally, so a run ended by a signal cannot pass for one of the expected codes 0, 1 or 2.
struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Reads in binary, so the 0xFE bytes of a parameter file compare exactly. A file that cannot be
// opened gives an empty string, not an error.
std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Five parameter groups of 25, 12, 5, 3 and 2 rows. A row's register address is group * 100 + row,
// so P4-01 is 401 and P0-05 is 5. GoogleTest builds a new fixture for each test, so held values
// and injected faults do not carry over.
class ParamsCli : public ::testing::Test {
protected:
    void SetUp() override {
        ParamsTestTables tables;
        // Row 3 is the read-only one: import has to leave it out and set has to refuse it.
        tables[0] = ParamsRows(25, {3});
        // Narrower than the -1000..1000 that rows such as P0-06 keep, so 101 is out of range here
        // and fine elsewhere.
        tables[0][5].minimum = 0;
        tables[0][5].maximum = 100;
        tables[0][8].minimum = 0;  // an unsigned row
        tables[0][8].maximum = 51200;
        tables[1] = ParamsRows(12);
        tables[2] = ParamsRows(5);
        tables[3] = ParamsRows(3);
        tables[4] = ParamsRows(2);
        // Start reports failure as text; an empty string means the drive is up.
        const std::string error = drive.Start(tables);
        ASSERT_TRUE(error.empty()) << error;
        drive.Disconnect();  // the command line opens the line itself
    }

    // Runs the command through the shell, which splits args at spaces; paths go in unquoted and so
    // must hold no spaces or shell characters. Each call overwrites the same stdout and stderr
    // files, so the results are read into the returned CliRun before the next run.
    CliRun Params(const std::string& args, bool withDevice = true,
                  const std::string& input = "/dev/null") {
        const auto out = drive.Dir() / "stdout";
        const auto err = drive.Dir() / "stderr";
        std::string cmd = std::string(KelvaractlPath()) + " params " + args + " --cfg " +
                          drive.ConfigPath().string();
        // Matches only when args begins with "import ", so an option for import has to follow the
        // action, as in "import --skip-out-of-range", or the run gets no snapshot folder from
        // here.
        if (args.rfind("import ", 0) == 0) {
            cmd += " --snapshots " + File("snaps");  // not beside the program
        }
        if (withDevice) {
            cmd += " --device " + drive.DevicePath();
        }
        // With the default input, stdin is /dev/null and never a terminal, which the refusals in
        // FactoryResetAndStore depend on.
        cmd += " <" + input + " >" + out.string() + " 2>" + err.string();
        CliRun r;
        const int raw = std::system(cmd.c_str());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = Slurp(out);
        r.err = Slurp(err);
        return r;
    }

    std::string File(const char* name) const { return (drive.Dir() / name).string(); }

    ParamsDrive drive;
};

// Covers the way from drive to file: the file is read back through ReadParameterFile and its raw
// size and ending are checked too.
TEST_F(ParamsCli, BackupWritesTheDrivesValues) {
    drive.sim().SetHolding(0, 0x1234);
    drive.sim().SetHolding(401, 0xFFFF);
    const CliRun r = Params("backup " + File("b.dat"));
    ASSERT_EQ(r.status, 0) << r.err;
    const ParameterFileLoad load = ReadParameterFile(File("b.dat"), {25, 12, 5, 3, 2});
    ASSERT_EQ(load.status, ParameterFileStatus::Ok);
    EXPECT_EQ(load.values[0][0], 0x1234);
    // The file's values are signed 16-bit, so the word 0xFFFF comes back as -1.
    EXPECT_EQ(load.values[4][1], -1);
    const std::string bytes = Slurp(File("b.dat"));
    // 47 is the row count, 25 + 12 + 5 + 3 + 2, at two bytes a row; with the 26 bytes around the
    // values the file is 120 bytes long.
    EXPECT_EQ(bytes.size(), 26u + 2u * 47u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\xFE\xFE");
}

// "-" is stdout for the file written and stdin for the file read.
TEST_F(ParamsCli, DashIsStdoutForABackupAndStdinForShowAndImport) {
    drive.sim().SetHolding(101, 0x0042);
    const CliRun backup = Params("backup -");
    ASSERT_EQ(backup.status, 0) << backup.err;
    ASSERT_EQ(Params("backup " + File("f.dat")).status, 0);
    EXPECT_EQ(backup.out, Slurp(File("f.dat")));
    EXPECT_FALSE(std::filesystem::exists(File("-")));

    const CliRun show = Params("show -", false, File("f.dat"));
    ASSERT_EQ(show.status, 0) << show.err;
    EXPECT_NE(show.out.find("101\tP1-01\tName 1.1\t66\t"), std::string::npos) << show.out;

    // Moves the register away from the backed-up 0x0042, so finding that value again proves the
    // import wrote it.
    drive.sim().SetHolding(101, 7);
    const CliRun import = Params("import -", true, File("f.dat"));
    ASSERT_EQ(import.status, 0) << import.err;
    EXPECT_EQ(drive.sim().Holding(101), 0x0042);

    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // command starts.
    std::ofstream(File("bad.dat")) << "abc";
    const CliRun bad = Params("import -", true, File("bad.dat"));
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("T58"), std::string::npos) << bad.err;
}

TEST_F(ParamsCli, BackupThatCannotReadKeepsTheOldFile) {
    std::ofstream(File("keep.dat")) << "old";
    // Address 200 starts group 2, so the read of that group's 5 values fails and the backup cannot
    // be complete. The old content must then survive.
    drive.sim().ExceptionForRegister(200, 4);
    const CliRun r = Params("backup " + File("keep.dat"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("起始地址200读取5个数据失败，失败代码:4, 代码解析:无效地址"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(Slurp(File("keep.dat")), "old");
}

TEST_F(ParamsCli, ShowMarksValuesOutsideTheLimitsWithoutADrive) {
    ParameterGroupValues values;
    const std::array<int, 5> counts = {25, 12, 5, 3, 2};
    for (std::size_t g = 0; g < 5; ++g) {
        values[g].assign(static_cast<std::size_t>(counts[g]), 1);
    }
    // One past each limit: 101 against a maximum of 100, and -1001 against a minimum of -1000.
    values[0][5] = 101;
    values[0][6] = -1001;
    ASSERT_TRUE(WriteParameterFile(File("s.dat"), values));
    const CliRun r = Params("show " + File("s.dat"), false);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("5\tP0-05\tName 0.5\t101\t0\t100\tABOVE MAXIMUM"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("6\tP0-06\tName 0.6\t-1001\t-1000\t1000\tBELOW MINIMUM"),
              std::string::npos);
    EXPECT_NE(r.out.find("401\tP4-01\tName 4.1\t1\t-1000\t1000\tok"), std::string::npos);
}

TEST_F(ParamsCli, DiffListsOnlyTheRowsThatDiffer) {
    ASSERT_EQ(Params("backup " + File("d.dat")).status, 0);
    // The backup was taken while these registers held 0. In the output the drive's value comes
    // first and the file's second, and 0xFFFE prints as -2. Exit status 1 here means that
    // differences were found.
    drive.sim().SetHolding(102, 9);
    drive.sim().SetHolding(300, 0xFFFE);
    const CliRun r = Params("diff " + File("d.dat"));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "P1-02\tName 1.2\t9\t0\nP3-00\tName 3.0\t-2\t0\n");
}

TEST_F(ParamsCli, ImportWritesReadsBackAndStopsAtTheFirstFailure) {
    ParameterGroupValues values;
    const std::array<int, 5> counts = {25, 12, 5, 3, 2};
    for (std::size_t g = 0; g < 5; ++g) {
        // Group g is filled with g + 10, so a register's value tells which group it was written
        // from: 10 at address 24, 14 at address 401.
        values[g].assign(static_cast<std::size_t>(counts[g]), static_cast<std::int16_t>(g + 10));
    }
    ASSERT_TRUE(WriteParameterFile(File("i.dat"), values));
    drive.sim().ClearRequests();
    CliRun r = Params("import " + File("i.dat"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // The snapshot before the first write, then the page's message.
    const std::string snapshot =
        "kelvaractl params import: snapshot of the drive before the import: " + File("snaps") +
        "/snapshot-";
    // rfind with position 0 is a prefix test; the rest of the snapshot's file name is left open.
    EXPECT_EQ(r.err.rfind(snapshot, 0), 0u) << r.err;
    // Then the reminder that the written values are not stored yet.
    EXPECT_NE(r.err.find(".dat\nT99\n"), std::string::npos) << r.err;
    EXPECT_TRUE(r.err.ends_with("(kelvaractl params store keeps them)\n")) << r.err;
    EXPECT_EQ(drive.sim().Holding(24), 10);
    EXPECT_EQ(drive.sim().Holding(401), 14);
    const auto writes = drive.WriteAddresses();
    EXPECT_EQ(std::count(writes.begin(), writes.end(), 3), 0);  // read-only row

    // The import reads the drive first, so only the write may fail here.
    drive.sim().ExceptionForWrite(110, 9);
    // The first import left 11 in group 1 and 12 in group 2. New values of 20 and 30 therefore
    // show which registers the second import reached. Rows of a group are written from the highest
    // address down: 111 takes 20, 110 fails, and 109 still holds 11.
    values[1].assign(12, 20);
    values[2].assign(5, 30);
    ASSERT_TRUE(WriteParameterFile(File("i.dat"), values));
    r = Params("import " + File("i.dat"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind(snapshot, 0), 0u) << r.err;
    EXPECT_NE(
        r.err.find(
            ".dat\nT97,地址110写入失败，失败代码:9, 代码解析:参数值超限\nkelvaractl params import: "
            "to put the drive back as it was before the import: kelvaractl params restore " +
            File("snaps") + "/snapshot-"),
        std::string::npos)
        << r.err;
    EXPECT_EQ(drive.sim().Holding(111), 20);  // above the failure: written
    EXPECT_EQ(drive.sim().Holding(109), 11);  // below it: not
    EXPECT_EQ(drive.sim().Holding(200), 12);  // later groups: not
}

// The limits are checked for the whole file before anything is written, so two bad rows are both
// listed and even the good rows stay out of the drive.
TEST_F(ParamsCli, ImportRefusesAFileWithValuesOutsideTheirLimits) {
    ParameterGroupValues values;
    const std::array<int, 5> counts = {25, 12, 5, 3, 2};
    for (std::size_t g = 0; g < 5; ++g) {
        values[g].assign(static_cast<std::size_t>(counts[g]), 7);
    }
    values[0][5] = 101;    // 0..100
    values[3][2] = -1001;  // -1000..1000
    ASSERT_TRUE(WriteParameterFile(File("i.dat"), values));
    drive.sim().ClearRequests();
    const CliRun r = Params("import " + File("i.dat"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "参数   P0-05   \"Name 0.5\"   值   101   大于它的最大值   (0, 100)!\n"
              "参数   P3-02   \"Name 3.2\"   值   -1001   小于它的最小值   (-1000, 1000)!\n");
    EXPECT_TRUE(drive.WriteAddresses().empty());

    // Chosen: the other rows go in, the listed ones stay as the drive has them.
    drive.sim().SetHolding(5, 50);
    const CliRun skip = Params("import --skip-out-of-range " + File("i.dat"));
    EXPECT_EQ(skip.status, 0) << skip.err;
    EXPECT_NE(skip.err.find("参数   P0-05   \"Name 0.5\"   值   101   大于它的最大值   (0, 100)!: "
                            "not written, left as the drive has it\n"),
              std::string::npos)
        << skip.err;
    const auto writes = drive.WriteAddresses();
    EXPECT_EQ(std::count(writes.begin(), writes.end(), 5), 0);
    EXPECT_EQ(std::count(writes.begin(), writes.end(), 302), 0);
    EXPECT_EQ(drive.sim().Holding(5), 50);
    // Neighbours of the skipped rows 5 and 302 did take the file's 7.
    EXPECT_EQ(drive.sim().Holding(4), 7);
    EXPECT_EQ(drive.sim().Holding(301), 7);
    // The option belongs to import; backup rejects it as a usage error, status 2.
    EXPECT_EQ(Params("backup --skip-out-of-range " + File("x.dat")).status, 2);
}

// A row whose limits reach above 32767 holds an unsigned word: every command
// shows, checks and writes 40000 as 40000, and the drive takes it.
TEST_F(ParamsCli, UnsignedRowsKeepTheirUpperValues) {
    // 40000 is 0x9C40, which would read as -25536 if taken as a signed word.
    CliRun r = Params("set P0-08 40000");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "P0-08\tName 0.8\t40000\tr3 0.8\n");
    EXPECT_EQ(drive.sim().Holding(8), 0x9C40);
    r = Params("get P0-08");
    EXPECT_EQ(r.out, "P0-08\tName 0.8\t40000\tr3 0.8\n");

    ASSERT_EQ(Params("backup " + File("u.dat")).status, 0);
    r = Params("show " + File("u.dat"), false);
    EXPECT_NE(r.out.find("8\tP0-08\tName 0.8\t40000\t0\t51200\tok"), std::string::npos) << r.out;
    r = Params("export --csv -");
    EXPECT_NE(r.out.find(",P0-08,Name 0.8,40000,,0,51200,"), std::string::npos) << r.out;

    // Changing the register gives diff a row to list and import a value to put back.
    drive.sim().SetHolding(8, 100);
    r = Params("diff " + File("u.dat"));
    EXPECT_EQ(r.out, "P0-08\tName 0.8\t100\t40000\n");
    r = Params("import " + File("u.dat"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(drive.sim().Holding(8), 0x9C40);
}

TEST_F(ParamsCli, FactoryResetAndStore) {
    // Without a terminal to ask on, nothing is sent unless --yes says so.
    const auto writesBefore = drive.WriteAddresses().size();
    for (const char* action : {"factory-reset", "store"}) {
        const CliRun refused = Params(action);
        EXPECT_EQ(refused.status, 2);
        EXPECT_NE(refused.err.find("pass --yes"), std::string::npos) << refused.err;
    }
    EXPECT_EQ(drive.WriteAddresses().size(), writesBefore);

    // 65534 is the register that factory-reset writes, so a fault there makes the command itself
    // fail.
    drive.sim().ExceptionForRegister(65534, 4);
    CliRun r = Params("factory-reset --yes");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "T101地址65534写入失败，失败代码:4, 代码解析:无效地址\n");
    drive.sim().ClearFaults();
    // The outcome is a message, so it goes where messages go.
    r = Params("factory-reset --yes");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "T103\n");
    // The option is accepted before the action as well as after it.
    r = Params("--yes store");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "T108\n");
}

// Status 2 is for a command line that is wrong in itself, status 1 for a file that is missing or
// malformed.
TEST_F(ParamsCli, UsageAndFileErrors) {
    struct Case {
        std::string args;
        int status;
        std::string err;
    };
    std::ofstream(File("short.dat")) << "abc";
    const Case cases[] = {
        {"", 2, ""},
        {"frobnicate", 2, ""},
        {"backup", 2, ""},
        {"store extra", 2, ""},
        {"show " + File("missing.dat"), 1, ""},
        {"show " + File("short.dat"), 1, "T58"},
        {"import " + File("short.dat"), 1, "T58"},
    };
    for (const Case& c : cases) {
        const CliRun r = Params(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
        // An empty expected text is found in any string, so for those cases the check that stderr
        // is not empty does the work.
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << ": " << r.err;
        EXPECT_FALSE(r.err.empty()) << c.args;
    }
}

}  // namespace

namespace {

TEST_F(ParamsCli, GetAndSetOneParameterByItsNumber) {
    drive.sim().SetHolding(5, 42);
    // The number is matched without regard to the case of its letter, and the answer prints it as
    // P0-05.
    CliRun r = Params("get p0-05");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "P0-05\tName 0.5\t42\tr3 0.5\n");

    r = Params("set P0-05 60");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "P0-05\tName 0.5\t60\tr3 0.5\n");  // as read back
    EXPECT_EQ(drive.sim().Holding(5), 60);

    struct Case {
        const char* args;
        int status;
        const char* err;
    };
    const Case refused[] = {
        {"set P0-05 101", 1, "P0-05 takes 0..100, not 101"},
        {"set P0-05 -1", 1, "P0-05 takes 0..100, not -1"},
        {"set P0-05 5x", 2, "'5x' is not a whole number"},
        {"set P0-03 1", 1, "P0-03 is read-only"},
        {"get P9-99", 2, "the configuration has no parameter P9-99"},
        {"set P0-05", 2, "needs a parameter number and a value"},
    };
    // Counted after the successful set, so an unchanged count shows that each refusal came before
    // any write.
    const auto writesBefore = drive.WriteAddresses().size();
    for (const Case& c : refused) {
        SCOPED_TRACE(c.args);
        r = Params(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    EXPECT_EQ(drive.WriteAddresses().size(), writesBefore);
    EXPECT_EQ(drive.sim().Holding(5), 60);

    // 70 is within 0..100 and passes the command's own check, so the error reported is the
    // drive's.
    drive.sim().ExceptionForRegister(5, 9);
    r = Params("set P0-05 70");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "地址5写入失败，失败代码:9, 代码解析:参数值超限\n");
}

}  // namespace

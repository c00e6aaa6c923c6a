// kelvaractl params diff, import of what differs, snapshot, restore and export
// against the simulated drive.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "drive/params/param_snapshot.h"
#include "drive/params/parameter_file.h"
#include "link_cli_run.h"
#include "support/params_drive.h"

namespace {

// Runs the command-line program against one simulated drive and checks what its parameter actions
// print, write and save. A typical test backs up the drive, edits a few values, saves them as a
// new file and runs an action on it, then looks at registers, write requests and messages. Row n
// of group g is register 100 * g + n, so v[1][5] is P1-05 at 105. Write requests add up in the
// simulator, so they are cleared before an action whose writes are counted. These counts must
// match the tables the fixture builds, since parameter files are read back with them.
constexpr std::array<int, 5> kCounts = {25, 12, 5, 3, 2};

// Binary mode keeps the CRLF row ends of the CSV as they are. A file that cannot be opened gives
// an empty string.
std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test gets a new fixture, so registers, clamps and files left by one do not reach the next.
class ParamsManagerCli : public ::testing::Test {
protected:
    // The tables must be complete before Start takes them. If the start fails, the assertion ends
    // the test before its body runs.
    void SetUp() override {
        ParamsTestTables tables;
        tables[0] = ParamsRows(25, {3});
        tables[0][5].minimum = 0;
        tables[0][5].maximum = 100;
        tables[0][20].spare1 = "L";  // the drive's station number, say
        tables[0][3].spare1 = "I";   // and its model
        tables[1] = ParamsRows(12);
        tables[2] = ParamsRows(5);
        tables[3] = ParamsRows(3);
        tables[4] = ParamsRows(2);
        const std::string error = drive.Start(tables);
        ASSERT_TRUE(error.empty()) << error;
        drive.Disconnect();  // the command line opens the line itself
    }

    // args[0] must be the action, so the list may not be empty. The snapshot folder is settled
    // first, because once "params" is inserted in front, args[0] is no longer "import". Pass false
    // for withDevice when an action works on files alone.
    CliRun Params(std::vector<std::string> args, bool withDevice = true) {
        // An import's snapshots go to the test's folder, not beside the program.
        if (args[0] == "import" &&
            std::find(args.begin(), args.end(), "--snapshots") == args.end()) {
            args.insert(args.end(), {"--snapshots", File("snaps")});
        }
        args.insert(args.begin(), "params");
        args.insert(args.end(),
                    {"--cfg", drive.ConfigPath().string(), "--journal", File("journal.jsonl")});
        if (withDevice) {
            args.insert(args.end(), {"--device", drive.DevicePath()});
        }
        return RunKelvaractl(args);
    }

    std::string File(const char* name) const { return (drive.Dir() / name).string(); }

    // The drive's values now, as a file.
    ParameterGroupValues Backup() {
        // EXPECT, because ASSERT cannot be used in a function that returns a value. A call
        // overwrites now.dat, which tests also use as their baseline file.
        EXPECT_EQ(Params({"backup", File("now.dat")}).status, 0);
        return ReadParameterFile(File("now.dat"), kCounts).values;
    }

    // The name is relative to the drive's folder and may include a subfolder, as in
    // snaps/snapshot-....dat.
    void Save(const char* name, const ParameterGroupValues& v) {
        ASSERT_TRUE(WriteParameterFile(File(name), v));
    }

    ParamsDrive drive;
};

TEST_F(ParamsManagerCli, DiffDriveAgainstFileAndFileAgainstFile) {
    ParameterGroupValues v = Backup();
    // Nothing has changed since Backup wrote now.dat, so the diff is empty and the status 0.
    CliRun r = Params({"diff", File("now.dat")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    drive.sim().SetHolding(102, 9);
    // Registers are 16 bits wide and shown as signed values: 0xFFFE is printed as -2.
    drive.sim().SetHolding(401, 0xFFFE);
    r = Params({"diff", File("now.dat")});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "P1-02\tName 1.2\t9\t0\nP4-01\tName 4.1\t-2\t0\n");

    v[3][1] = 77;
    Save("other.dat", v);
    // With --against the first file takes the left column: now.dat has 0, other.dat 77. P1-02 and
    // P4-01 are not listed, because now.dat was saved before the drive changed.
    r = Params({"diff", File("now.dat"), "--against", File("other.dat")}, false);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "P3-01\tName 3.1\t0\t77\n");
    r = Params({"diff", File("now.dat"), "--against", File("now.dat")}, false);
    EXPECT_EQ(r.status, 0);
    r = Params({"diff", File("now.dat"), "--against", File("missing.dat")}, false);
    // Status 2 keeps an unreadable file apart from a plain difference, which gives 1.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot read"), std::string::npos) << r.err;
}

TEST_F(ParamsManagerCli, ImportWritesOnlyWhatDiffersAndOnlyWhatIsChosen) {
    ParameterGroupValues v = Backup();
    v[1][5] = 15;  // P1-05
    v[2][0] = 20;  // P2-00
    v[2][4] = 24;  // P2-04
    v[3][0] = 30;  // not chosen
    v[0][20] = 7;  // the station row: never unless named
    Save("new.dat", v);

    drive.sim().ClearRequests();
    // P1-05 names one row and p2-* a whole group, in either case of the letter. Rows that already
    // agree drop out, which leaves 04 and 00 in group 2.
    CliRun r = Params({"import", File("new.dat"), "--only", "P1-05,p2-*", "--dry-run"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Row 0 comes after the other rows of its group, here P2-00 after P2-04.
    EXPECT_EQ(r.out, "P1-05\tName 1.5\t0\t15\nP2-04\tName 2.4\t0\t24\nP2-00\tName 2.0\t0\t20\n");
    EXPECT_TRUE(drive.WriteAddresses().empty());

    r = Params({"import", File("new.dat"), "--only", "P1-05,P2-*"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The writes follow the order of the dry run's list. The dry run added no writes, so the
    // requests did not need clearing in between.
    EXPECT_EQ(drive.WriteAddresses(), (std::vector<int>{105, 204, 200}));
    EXPECT_EQ(drive.sim().Holding(300), 0);
    EXPECT_EQ(drive.sim().Holding(20), 0);

    // Without --only: everything that differs except the station row, which is named.
    drive.sim().ClearRequests();
    r = Params({"import", File("new.dat")});
    EXPECT_EQ(r.status, 0) << r.err;
    // 105, 204 and 200 already hold the file's values, which leaves P3-00 as the one row to write.
    EXPECT_EQ(drive.WriteAddresses(), (std::vector<int>{300}));
    EXPECT_NE(r.err.find("P0-20 Name 0.20: not written"), std::string::npos) << r.err;
    r = Params({"import", File("new.dat"), "--only", "P0-20"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(drive.sim().Holding(20), 7);
    // A pattern does not pick it on purpose.
    v[0][20] = 8;
    Save("new.dat", v);
    // The drive holds 7 and the file 8, so the pattern covers a row that differs and still must
    // not write it.
    r = Params({"import", File("new.dat"), "--only", "P0-*"});
    EXPECT_EQ(drive.sim().Holding(20), 7);

    // Every write of the import is journaled once, with its read-back.
    const std::string journal = Slurp(File("journal.jsonl"));
    // The five are 105, 204, 200, 300 and 20. The dry run and the P0-* import add none.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), '\n'), 5) << journal;
    EXPECT_NE(journal.find("\"register\":105"), std::string::npos) << journal;

    // In turn: a group that does not exist, an empty item after the comma, and --only with an
    // action that does not take it.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"import", File("new.dat"), "--only", "P9-*"},
          std::vector<std::string>{"import", File("new.dat"), "--only", "P1-05,"},
          std::vector<std::string>{"backup", File("x.dat"), "--only", "P1-05"}}) {
        r = Params(bad);
        EXPECT_EQ(r.status, 2) << bad[2];
    }
}

TEST_F(ParamsManagerCli, ImportReportsAValueTheDriveClampedAndAnotherUnitsFile) {
    ParameterGroupValues v = Backup();
    v[1][2] = 500;
    v[1][3] = 40;
    v[0][3] = 1204;  // read-only: the file's model differs
    Save("new.dat", v);
    // A write of 500 to register 102 is held as 300, which shows only when the value is read back.
    drive.sim().ClampWrites(102, 300);
    const CliRun r = Params({"import", File("new.dat")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("P0-03 Name 0.3: the drive has 0, the file 1204: the file comes from "
                         "another unit"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("P1-02 Name 1.2: wrote 500, the drive holds 300"), std::string::npos)
        << r.err;
    // One clamped value does not stop the import: P1-03 is written all the same.
    EXPECT_EQ(drive.sim().Holding(103), 40);
    // The mismatch in a read-only row is reported but never written.
    EXPECT_EQ(drive.sim().Holding(3), 0);
}

TEST_F(ParamsManagerCli, ImportKeepsTheLastSnapshotsOfTheDriveBeforeItWrites) {
    drive.sim().SetHolding(7, 70);
    const ParameterGroupValues before = Backup();
    // A copy, so that before can be compared with the snapshot later on.
    ParameterGroupValues v = before;
    v[1][5] = 15;
    Save("new.dat", v);
    // Twenty older ones, and another axis's, which the rule counts apart.
    const std::filesystem::path snaps = File("snaps");
    std::filesystem::create_directories(snaps);
    for (int i = 0; i < 20; ++i) {
        char name[64];
        // The names share one second and differ in the last three digits, 000 to 019, which makes
        // 000 the oldest of this drive.
        std::snprintf(name, sizeof name, "snapshot-20200101-000000-%03d.dat", i);
        Save(("snaps/" + std::string(name)).c_str(), before);
    }
    // Its 2019 date makes it the oldest file of all, so it would be the first to go if the
    // stations were counted together.
    Save("snaps/snapshot-20190101-000000-000-st03.dat", before);

    CliRun r = Params({"import", File("new.dat"), "--dry-run"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Twenty of this drive plus the one of station 3.
    EXPECT_EQ(ListSnapshots(snaps).size(), 21u) << "a dry run takes none";

    r = Params({"import", File("new.dat")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string said = "kelvaractl params import: snapshot of the drive before the import: ";
    const auto at = r.err.find(said);
    ASSERT_NE(at, std::string::npos) << r.err;
    // The path runs from the end of the message to the next line break, so its length is the
    // position of the break less at and the length of the message.
    const std::string taken =
        r.err.substr(at + said.size(), r.err.find('\n', at) - at - said.size());
    EXPECT_EQ(std::filesystem::path(taken).parent_path(), snaps);
    const ParameterFileLoad load = ReadParameterFile(taken, kCounts);
    ASSERT_EQ(load.status, ParameterFileStatus::Ok);
    EXPECT_EQ(load.values, before) << "what the drive held before the write";
    const auto kept = ListSnapshots(snaps);
    // The new snapshot makes 21 for this drive, and the limit of 20 removes one. With the station
    // 3 file the total is 21 again.
    EXPECT_EQ(kept.size(), 21u);
    // The list starts with the newest.
    EXPECT_EQ(kept.front().path, taken);
    EXPECT_FALSE(std::filesystem::exists(snaps / "snapshot-20200101-000000-000.dat"));
    EXPECT_TRUE(std::filesystem::exists(snaps / "snapshot-20190101-000000-000-st03.dat"));
    EXPECT_EQ(drive.sim().Holding(105), 15);

    // Nothing differs: nothing written, no snapshot.
    r = Params({"import", File("new.dat")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find(said), std::string::npos) << r.err;
    EXPECT_EQ(ListSnapshots(snaps).size(), 21u);

    // No way back, no write.
    v[1][6] = 16;
    // P1-06 now differs, so the import has something to write. Without that it would end before it
    // tried to save a snapshot.
    Save("new.dat", v);
    // A plain file takes this name, so no snapshot can be created inside it.
    Save("not-a-folder", before);
    drive.sim().ClearRequests();
    r = Params({"import", File("new.dat"), "--snapshots", File("not-a-folder")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("kelvaractl params import: no snapshot saved ("), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("); nothing written\n"), std::string::npos) << r.err;
    EXPECT_TRUE(drive.WriteAddresses().empty());
    // The option is refused for backup, which writes nothing to the drive.
    EXPECT_EQ(Params({"backup", File("b.dat"), "--snapshots", File("snaps")}).status, 2);
}

TEST_F(ParamsManagerCli, SnapshotAndRestoreLeaveNoDifference) {
    drive.sim().SetHolding(7, 70);
    CliRun r = Params({"snapshot", File("snaps")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The action prints the path of the new snapshot as the first line of standard output.
    const std::string snap = r.out.substr(0, r.out.find('\n'));
    EXPECT_EQ(std::filesystem::path(snap).parent_path(), File("snaps"));
    EXPECT_EQ(ReadParameterFile(snap, kCounts).values[0][7], 70);

    drive.sim().SetHolding(7, 1);
    // A second row to bring back: P1-10 was 0 in the snapshot and is now -1.
    drive.sim().SetHolding(110, 0xFFFF);
    drive.sim().SetHolding(20, 3);  // the station row: left as it is
    drive.sim().ClearRequests();
    r = Params({"restore", snap});
    EXPECT_EQ(r.status, 0) << r.err;
    // The restore compares first and writes just the two rows that moved, not the whole snapshot.
    EXPECT_EQ(drive.WriteAddresses(), (std::vector<int>{7, 110}));
    EXPECT_EQ(drive.sim().Holding(7), 70);
    EXPECT_EQ(drive.sim().Holding(110), 0);
    EXPECT_EQ(drive.sim().Holding(20), 3);
    EXPECT_NE(r.err.find("P0-20 Name 0.20: not written"), std::string::npos) << r.err;

    // A drive that does not take a value: the restore says so and fails.
    drive.sim().SetHolding(7, 1);
    drive.sim().ClampWrites(7, 50);
    r = Params({"restore", snap});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("P0-07 Name 0.7: wrote 70, the drive holds 50"), std::string::npos)
        << r.err;
}

TEST_F(ParamsManagerCli, ExportCsvWithDriveAndFileValues) {
    drive.sim().SetHolding(101, 11);
    ParameterGroupValues v = Backup();
    // The file's -5 against the drive's 11 shows which value lands in which column, and that the
    // sign is kept.
    v[1][1] = -5;
    Save("f.dat", v);
    CliRun r = Params({"export", "--csv", File("p.csv"), "--file", File("f.dat")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string csv = Slurp(File("p.csv"));
    // With a start of 0, rfind matches at the very beginning or not at all, so nothing may come
    // before the header.
    EXPECT_EQ(csv.rfind("group,number,name,drive value,file value,minimum,maximum,T85,", 0), 0u)
        << csv;
    EXPECT_NE(csv.find("\r\nP1,P1-01,Name 1.1,11,-5,-1000,1000,r3 1.1,r4 1.1,r5 1.1,r6 1.1,"
                       "r7 1.1\r\n"),
              std::string::npos)
        << csv;
    r = Params({"export", "--csv", "-"});
    EXPECT_EQ(r.status, 0);
    // Without --file the file value column stays but is empty, hence the two commas after the
    // drive's 0.
    EXPECT_NE(r.out.find("\r\nP4,P4-01,Name 4.1,0,,"), std::string::npos) << r.out;
    // There is no default target: export without --csv is refused.
    EXPECT_EQ(Params({"export"}).status, 2);
}

}  // namespace

// kelvaractl params --stations: several simulated drives on one line, each
// handled in turn with its own files and one summary line.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "drive/params/param_snapshot.h"
#include "drive/params/parameter_file.h"
#include "link_cli_run.h"
#include "support/params_cfg.h"
#include "support/sim_fixture.h"
#include "support/temp_dir.h"

namespace {

// Runs the command-line program against a simulated line with drives at stations 1, 3 and 5, and
// checks that a run over several stations keeps their values, files and messages apart. A test
// confirms that the simulator started, sets registers on the station it has selected, runs an
// action, then compares exit status, output, files and registers. Row n of group g sits in
// register 100 * g + n, so values[2][1], P2-01 and register 201 are the same parameter. These
// counts must match the rows in the configuration, since parameter files are read back with them.
constexpr std::array<int, 5> kCounts = {25, 12, 5, 3, 2};

// Configuration, journal, snapshots and parameter files share one temporary directory per test, so
// no test sees what another left.
class ParamsFleetCli : public ::testing::Test {
protected:
    // Station 2 has no drive, so a range such as 1-3 runs into a gap.
    static sim::SimOptions Options(const std::filesystem::path& cfg) {
        sim::SimOptions options;
        options.cfgPath = cfg;
        options.stations = {1, 3, 5};
        return options;
    }
    // Takes the directory as an argument because it runs from a member initialiser, before the
    // fixture is complete.
    static std::filesystem::path Config(const TempDir& dir) {
        ParamsTestTables tables;
        tables[0] = ParamsRows(25, {3});
        // The "L" marks P0-20 as the station row, which a diff lists but an import does not write.
        tables[0][20].spare1 = "L";
        tables[1] = ParamsRows(12);
        tables[2] = ParamsRows(5);
        tables[3] = ParamsRows(3);
        tables[4] = ParamsRows(2);
        return WriteParamsConfig(dir.path(), tables);
    }

    // The action and its own options stay in the middle: "params" goes in front of them and the
    // shared options behind.
    CliRun Params(std::vector<std::string> args) {
        args.insert(args.begin(), "params");
        args.insert(args.end(), {"--cfg", cfg.string(), "--device", f.path(), "--journal",
                                 File("journal.jsonl")});
        return RunKelvaractl(args);
    }
    std::string File(const char* name) const { return (dir.path() / name).string(); }

    TempDir dir;
    // Members are initialised in the order they are declared. The directory must exist before
    // Config writes into it, and the configuration before the simulator gets its path, so keep
    // this order.
    std::filesystem::path cfg = Config(dir);
    SimFixture f{Options(cfg)};
};

TEST_F(ParamsFleetCli, BackupNamesFilesByStationAndGoesOnPastAMissingDrive) {
    ASSERT_TRUE(f.started());
    for (const int s : {1, 3, 5}) {
        ASSERT_TRUE(f.sim().SelectStation(s));
        // Ten times the station: a 10, 30 or 50 in a file shows which drive it was read from.
        f.sim().SetHolding(101, static_cast<std::uint16_t>(10 * s));
    }
    // 1-3,5 expands to stations 1, 2, 3 and 5, and nothing answers at 2.
    const CliRun r = Params({"backup", File("backup.dat"), "--stations", "1-3,5"});
    // One failed station is enough for status 1, though the other three succeed.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("station 1: ok\n"), std::string::npos) << r.err;
    // The text says that reading 20 values from start address 0 failed.
    EXPECT_NE(r.err.find("station 2: 起始地址0读取20个数据失败"), std::string::npos) << r.err;
    // Matching both lines as one string also checks their order and that nothing is printed
    // between them.
    EXPECT_NE(r.err.find("station 3: ok\nstation 5: ok\n"), std::string::npos) << r.err;
    for (const int s : {1, 3, 5}) {
        char name[32];
        // The station goes before the extension, with two digits: backup.dat becomes
        // backup-st01.dat.
        std::snprintf(name, sizeof name, "backup-st%02d.dat", s);
        const ParameterFileLoad load = ReadParameterFile(dir.path() / name, kCounts);
        ASSERT_EQ(load.status, ParameterFileStatus::Ok) << name;
        EXPECT_EQ(load.values[1][1], 10 * s) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "backup-st02.dat"));
}

TEST_F(ParamsFleetCli, DiffAndImportEachStationLeavingTheStationRowAlone) {
    ASSERT_TRUE(f.started());
    ParameterGroupValues v;
    for (std::size_t g = 0; g < 5; ++g) {
        // A group needs its full length before single rows can be set. Zero equals what an
        // untouched register holds, so just the rows changed below differ.
        v[g].assign(static_cast<std::size_t>(kCounts[g]), 0);
    }
    v[2][1] = 21;
    v[0][20] = 9;  // the station row
    ASSERT_TRUE(WriteParameterFile(File("machine.dat"), v));
    ASSERT_TRUE(f.sim().SelectStation(3));
    // P2-02 differs on station 3 alone, which gives that drive a third row in the diff, a 5 in its
    // snapshot and an extra journal line.
    f.sim().SetHolding(202, 5);

    CliRun r = Params({"diff", File("machine.dat"), "--stations", "1,3"});
    EXPECT_EQ(r.status, 1);
    // The columns hold the drive's value, then the file's.
    EXPECT_EQ(r.out,
              "# station 1\nP0-20\tName 0.20\t0\t9\nP2-01\tName 2.1\t0\t21\n"
              "# station 3\nP0-20\tName 0.20\t0\t9\nP2-01\tName 2.1\t0\t21\n"
              "P2-02\tName 2.2\t5\t0\n");
    EXPECT_NE(r.err.find("station 1: 2 rows differ\nstation 3: 3 rows differ\n"), std::string::npos)
        << r.err;

    r = Params(
        {"import", File("machine.dat"), "--stations", "1,3,5", "--snapshots", File("before")});
    // P0-20 still differs after the import, but leaving the station row unwritten is no failure.
    EXPECT_EQ(r.status, 0) << r.err;
    // One snapshot per station, each of that drive as it was.
    const auto before = ListSnapshots(File("before"));
    ASSERT_EQ(before.size(), 3u) << r.err;
    for (const auto& snap : before) {
        const std::string name = snap.path.filename().string();
        EXPECT_NE(r.err.find(snap.path.string()), std::string::npos) << r.err;
        const ParameterFileLoad load = ReadParameterFile(snap.path, kCounts);
        ASSERT_EQ(load.status, ParameterFileStatus::Ok) << name;
        // P2-02 was 5 on station 3 and 0 elsewhere, so a snapshot of the wrong drive, or one taken
        // after the write, would fail here.
        EXPECT_EQ(load.values[2][2], name.find("-st03.dat") != std::string::npos ? 5 : 0) << name;
        EXPECT_EQ(load.values[2][1], 0) << name;
    }
    EXPECT_NE(r.err.find("station 1: ok\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("station 5: ok\n"), std::string::npos) << r.err;
    for (const int s : {1, 3, 5}) {
        ASSERT_TRUE(f.sim().SelectStation(s));
        EXPECT_EQ(f.sim().Holding(201), 21) << s;
        EXPECT_EQ(f.sim().Holding(202), 0) << s;
        EXPECT_EQ(f.sim().Holding(20), 0) << s;  // never carried to another axis
    }
    std::ifstream journal(File("journal.jsonl"));
    int lines = 0;
    std::string stations;
    for (std::string line; std::getline(journal, line); ++lines) {
        const auto at = line.find("\"station\":");
        // The searched text is ten characters long, so at + 10 is the first digit of the number.
        // One digit is enough for these stations.
        stations += line.substr(at + 10, 1);
    }
    EXPECT_EQ(lines, 4);  // 201 on each, 202 on station 3
    // The digits also show the order: station 1, both writes on 3, then 5.
    EXPECT_EQ(stations, "1335");

    r = Params({"snapshot", File("snaps"), "--stations", "1,3"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("-st01.dat\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("-st03.dat\n"), std::string::npos) << r.out;
}

TEST_F(ParamsFleetCli, RestoreAndExportEachStationFromAndToItsOwnFile) {
    ASSERT_TRUE(f.started());
    for (const int s : {1, 3, 5}) {
        ASSERT_TRUE(f.sim().SelectStation(s));
        f.sim().SetHolding(101, static_cast<std::uint16_t>(10 * s));
        // A value in a second group, so that the restore is checked beyond group 1.
        f.sim().SetHolding(300, static_cast<std::uint16_t>(s));
    }
    CliRun r = Params({"backup", File("backup.dat"), "--stations", "1,3,5"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const int s : {1, 3, 5}) {
        ASSERT_TRUE(f.sim().SelectStation(s));
        // 999 and the 0 below differ from what was backed up, so a restore has something to write
        // on each drive.
        f.sim().SetHolding(101, 999);
        f.sim().SetHolding(300, 0);
    }
    // Without its own file station 5 must fail, and not fall back on another station's.
    std::filesystem::remove(File("backup-st05.dat"));
    r = Params({"restore", File("backup.dat"), "--stations", "1,3,5"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("station 1: ok\nstation 3: ok\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("station 5: kelvaractl: cannot read " + File("backup-st05.dat") + "\n"),
              std::string::npos)
        << r.err;
    for (const int s : {1, 3}) {
        ASSERT_TRUE(f.sim().SelectStation(s));
        EXPECT_EQ(f.sim().Holding(101), 10 * s) << s;
        EXPECT_EQ(f.sim().Holding(300), s) << s;
    }
    ASSERT_TRUE(f.sim().SelectStation(5));
    EXPECT_EQ(f.sim().Holding(101), 999);

    r = Params({"export", "--csv", File("p.csv"), "--stations", "1,3"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "station 1: ok\nstation 3: ok\n");
    std::ifstream one(File("p-st01.csv"));
    std::ifstream three(File("p-st03.csv"));
    const std::string first{std::istreambuf_iterator<char>(one), {}};
    const std::string third{std::istreambuf_iterator<char>(three), {}};
    // The leading line break ties the match to the start of a row. 10 and 30 are the values the
    // restore brought back.
    EXPECT_NE(first.find("\r\nP1,P1-01,Name 1.1,10,"), std::string::npos) << first;
    EXPECT_NE(third.find("\r\nP1,P1-01,Name 1.1,30,"), std::string::npos) << third;
    EXPECT_FALSE(std::filesystem::exists(File("p.csv")));

    r = Params({"export", "--csv", "-", "--stations", "1,3"});
    ASSERT_EQ(r.status, 0) << r.err;
    // A heading separates the tables on standard output; the CSV text under it is the same as in
    // the files.
    EXPECT_EQ(r.out, "# station 1\n" + first + "# station 3\n" + third);

    // A single stream cannot stand for one parameter file per station, so both directions are
    // refused.
    for (const char* action : {"restore", "backup"}) {
        r = Params({action, "-", "--stations", "1,3"});
        EXPECT_EQ(r.status, 2) << action;
        EXPECT_NE(r.err.find("one FILE per station"), std::string::npos) << r.err;
    }
}

TEST_F(ParamsFleetCli, CtrlCStopsTheRunAndNamesTheWayBack) {
    ASSERT_TRUE(f.started());
    ParameterGroupValues v;
    for (std::size_t g = 0; g < 5; ++g) {
        // The drives hold zeros, so 45 of the 47 rows need a write and the import lasts long
        // enough to be interrupted.
        v[g].assign(static_cast<std::size_t>(kCounts[g]), 44);
    }
    v[0][3] = 0;   // read-only on every station
    v[0][20] = 0;  // the station row
    ASSERT_TRUE(WriteParameterFile(File("machine.dat"), v));
    f.sim().DelayReplies(100000, 40);  // time for a person to press Ctrl-C
    // Params gives no access to the running process, so the child is started directly to have a
    // pid for the signal, with its arguments spelled out.
    const CliChild child =
        StartKelvaractl({"params", "import", File("machine.dat"), "--stations", "1,3,5",
                         "--snapshots", File("before"), "--cfg", cfg.string(), "--device", f.path(),
                         "--timeout", "2000", "--journal", File("journal.jsonl")},
                        dir.path());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    ASSERT_TRUE(f.sim().SelectStation(1));
    // A 44 in P0-24 proves that station 1 is past its snapshot and is being written. The deadline
    // ends the loop if that never happens.
    while (f.sim().Holding(24) != 44 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(child.pid, SIGINT);
    const CliRun r = FinishKelvaractl(child);
    // 130 is 128 plus the number of SIGINT, 2.
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_NE(r.err.find("station 1: kelvaractl params import: interrupted after "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("restore " + File("before") + "/snapshot-"), std::string::npos) << r.err;
    // The hint gives the exact snapshot and a single --station, as no other drive was changed.
    EXPECT_NE(r.err.find("-st01.dat --station 1\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("station 3: not done (interrupted)\nstation 5: not done (interrupted)\n"),
              std::string::npos)
        << r.err;
    ASSERT_TRUE(f.sim().SelectStation(3));
    EXPECT_EQ(f.sim().Holding(24), 0) << "the run ended with station 1";
    // A snapshot is taken when its station's turn comes. Taken up front, there would be three.
    EXPECT_EQ(ListSnapshots(File("before")).size(), 1u);
}

}  // namespace

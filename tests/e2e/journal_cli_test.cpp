// The change journal of kelvaractl's writes, against the simulated drive.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "drive/params/parameter_file.h"
#include "e2e/link_cli_run.h"
#include "program_paths.h"
#include "support/params_drive.h"

namespace {

// Yields an empty string for a file that cannot be opened, so a journal not yet written reads the
// same as an empty one. The polling loop of the kill test relies on this before the first entry
// exists.
std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Splits at '\n' only, so a '\r' stays at the end of its line, and a last piece without a newline
// still counts as a line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Every line of the journal must be one whole JSON object ending in a newline.
std::vector<nlohmann::json> Entries(const std::filesystem::path& journal) {
    const std::string text = Slurp(journal);
    // Lines() would hide a missing final newline, so it is checked on the raw text first.
    EXPECT_TRUE(text.empty() || text.back() == '\n') << "torn last line";
    std::vector<nlohmann::json> entries;
    for (const std::string& line : Lines(text)) {
        // With exceptions turned off, bad JSON comes back as a discarded value. It is no object,
        // so it fails the check with its text shown and is left out of the result.
        const auto j = nlohmann::json::parse(line, nullptr, false);
        EXPECT_TRUE(j.is_object()) << line;
        if (j.is_object()) {
            entries.push_back(j);
        }
    }
    return entries;
}

// Gives each test a simulated drive with five small parameter tables and a journal in that drive's
// own folder. A table's rows lie at group * 100 + row, so P1-04 is register 104.
class JournalCli : public ::testing::Test {
protected:
    void SetUp() override {
        ParamsTestTables tables;
        // Row 3 of P0 is read-only. Imports must skip it, and the counts and register sequences
        // below depend on that.
        tables[0] = ParamsRows(25, {3});
        tables[1] = ParamsRows(12);
        tables[2] = ParamsRows(5);
        tables[3] = ParamsRows(3);
        tables[4] = ParamsRows(2);
        const std::string error = drive.Start(tables);
        ASSERT_TRUE(error.empty()) << error;
        drive.Disconnect();  // the command line opens the line itself
    }

    // The options Run() adds, but as one shell string, for the test that must hold the process id
    // itself in order to kill it.
    std::string CommandLine(const std::string& args) const {
        return std::string(KelvaractlPath()) + " " + args + " --cfg " +
               drive.ConfigPath().string() + " --device " + drive.DevicePath() + " --journal " +
               Journal().string();
    }

    // Splits at blanks without any quoting, so a single argument, file paths included, must not
    // contain one. The added --journal keeps the runs out of the user's own journal.
    CliRun Run(const std::string& args) {
        std::vector<std::string> words;
        std::istringstream in(args);
        for (std::string w; in >> w;) {
            words.push_back(w);
        }
        words.insert(words.end(), {"--cfg", drive.ConfigPath().string(), "--device",
                                   drive.DevicePath(), "--journal", Journal().string()});
        return RunKelvaractl(words);
    }

    std::filesystem::path Journal() const { return drive.Dir() / "journal.jsonl"; }
    std::string File(const char* name) const { return (drive.Dir() / name).string(); }

    // Writes a parameter file with the same value in all 47 rows, so one number is enough to check
    // an import. A further call overwrites the same in.dat.
    std::string ImportFile(std::int16_t value) {
        ParameterGroupValues values;
        // Must match the row counts of the tables in SetUp.
        const std::array<int, 5> counts = {25, 12, 5, 3, 2};
        for (std::size_t g = 0; g < 5; ++g) {
            values[g].assign(static_cast<std::size_t>(counts[g]), value);
        }
        std::string error;
        EXPECT_TRUE(WriteParameterFile(File("in.dat"), values, &error)) << error;
        return File("in.dat");
    }

    ParamsDrive drive;
};

TEST_F(JournalCli, WriteRecordsAcceptedAndRefusedWrites) {
    // Refuses reads of 102 as well as writes, which is why its old value cannot be known below.
    drive.sim().ExceptionForRegister(102, 9);
    drive.sim().SetHolding(101, 33);
    // 4100 lies outside the five tables, so its entry has no parameter to name and no sign to
    // apply.
    drive.sim().SetHolding(4100, 2);
    EXPECT_EQ(Run("write 101 -7").status, 0);
    EXPECT_EQ(Run("write 102 5").status, 1);
    EXPECT_EQ(Run("write 4100 65535").status, 0);
    const auto e = Entries(Journal());
    // Three separate runs add to one journal, and the refused write has its entry too.
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0]["register"], 101);
    EXPECT_EQ(e[0]["parameter"], "P1-01");
    EXPECT_EQ(e[0]["name"], "Name 1.1");
    // A parameter's word is recorded signed, unlike the 65535 of register 4100 below.
    EXPECT_EQ(e[0]["new"], -7);
    EXPECT_EQ(e[0]["old"], 33);  // read before the write
    EXPECT_EQ(e[0]["accepted"], true);
    EXPECT_EQ(e[0]["station"], 1);
    EXPECT_EQ(e[0]["action"], "write");
    // A plain write does not read the register again; "params set" does.
    EXPECT_TRUE(e[0]["readback"].is_null());
    EXPECT_EQ(e[1]["register"], 102);
    EXPECT_EQ(e[1]["accepted"], false);
    EXPECT_EQ(e[1]["old"], "unknown");  // its read was refused too
    EXPECT_EQ(e[2]["register"], 4100);
    EXPECT_EQ(e[2]["old"], 2);
    EXPECT_EQ(e[2]["new"], 65535);  // no parameter: the word as it is
    EXPECT_TRUE(e[2]["parameter"].is_null());
    // Local time with its offset, e.g. 2026-12-14T14:06:26+01:00.
    const std::string time = e[0]["time"];
    // Ten characters of date, the 'T', eight of time and six of offset make 25, which puts the
    // offset's sign at index 19.
    ASSERT_EQ(time.size(), 25u) << time;
    EXPECT_EQ(time[10], 'T');
    EXPECT_TRUE(time[19] == '+' || time[19] == '-') << time;
}

TEST_F(JournalCli, ImportRecordsEveryRegisterWrittenAndStopsAtTheRefusedOne) {
    EXPECT_EQ(Run("params import " + ImportFile(7)).status, 0);
    auto e = Entries(Journal());
    // 47 rows, one of them read-only and so not written.
    ASSERT_EQ(e.size(), 46u);
    for (const auto& entry : e) {
        EXPECT_EQ(entry["action"], "params import");
        EXPECT_EQ(entry["new"], 7);
        EXPECT_EQ(entry["accepted"], true);
        // Register 3 is the read-only row P0-03.
        EXPECT_NE(entry["register"], 3);
    }

    // Runs append, so the 46 entries of the first import would otherwise be counted with the
    // second.
    std::filesystem::remove(Journal());
    // The import reads the drive first, so only the write may be refused here.
    drive.sim().ExceptionForWrite(202, 4);
    EXPECT_EQ(Run("params import " + ImportFile(8)).status, 1);
    e = Entries(Journal());
    // P0 and P1 whole (24 + 12), then P2 from its top row down to the refused one.
    ASSERT_EQ(e.size(), 24u + 12u + 3u);
    // P2 has five rows written from the top, 204, 203, 202, so the refused register is the third
    // and nothing follows it.
    EXPECT_EQ(e.back()["register"], 202);
    EXPECT_EQ(e.back()["accepted"], false);
    EXPECT_EQ(e[e.size() - 2]["accepted"], true);
}

TEST_F(JournalCli, SetRecordsTheReadBackValue) {
    // An old value different from the new one shows that "old" was read before the write and
    // "readback" after it.
    drive.sim().SetHolding(104, 9);
    EXPECT_EQ(Run("params set P1-04 -12").status, 0);
    drive.sim().ExceptionForRegister(105, 9);
    EXPECT_EQ(Run("params set P1-05 3").status, 1);
    const auto e = Entries(Journal());
    // The refused set leaves an entry as well, with a null readback.
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0]["register"], 104);
    EXPECT_EQ(e[0]["new"], -12);
    EXPECT_EQ(e[0]["readback"], -12);
    EXPECT_EQ(e[0]["old"], 9);
    EXPECT_EQ(e[0]["accepted"], true);
    EXPECT_EQ(e[0]["action"], "params set");
    EXPECT_EQ(e[1]["register"], 105);
    EXPECT_EQ(e[1]["accepted"], false);
    EXPECT_TRUE(e[1]["readback"].is_null());
}

// Without --journal the user's journal is written, the one the window shows.
TEST_F(JournalCli, WithoutJournalOptionTheUsersSharedJournalIsWritten) {
    const std::filesystem::path data = drive.Dir() / "data";
    // The variable is set for this one command only, so the test program's own environment stays
    // as it was and the entry lands below the test's folder.
    const std::string cmd = "XDG_DATA_HOME=" + data.string() + " " + std::string(KelvaractlPath()) +
                            " write 101 5 --cfg " + drive.ConfigPath().string() + " --device " +
                            drive.DevicePath() + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const auto e = Entries(data / "kelvara" / "journal.jsonl");
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0]["register"], 101);
    EXPECT_EQ(e[0]["new"], 5);
}

TEST_F(JournalCli, DriveCommandsRecordTheirRegister) {
    struct Case {
        const char* action;
        int reg;
    };
    for (const Case c : {Case{"store", 65535}, Case{"factory-reset", 65534}}) {
        // Leaves just the entry of the current command for the size check.
        std::filesystem::remove(Journal());
        EXPECT_EQ(Run(std::string("params ") + c.action + " --yes").status, 0) << c.action;
        const auto e = Entries(Journal());
        ASSERT_EQ(e.size(), 1u) << c.action;
        EXPECT_EQ(e[0]["register"], c.reg);
        // Both commands are recorded as a write of 1 to their own register.
        EXPECT_EQ(e[0]["new"], 1);
        EXPECT_EQ(e[0]["action"], std::string("params ") + c.action);
    }
}

TEST_F(JournalCli, JournalCommandPrintsFiltersAndExports) {
    EXPECT_EQ(Run("write 101 5").status, 0);
    EXPECT_EQ(Run("write 102 6").status, 0);
    CliRun r = Run("journal");
    ASSERT_EQ(r.status, 0) << r.err;
    // Columns are separated by tabs. The drive and readback columns are empty here, hence the
    // doubled tabs in the text looked for.
    auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u);
    // The old value was read before the write (the drive held 0).
    EXPECT_NE(lines[0].find("\t1\t\t101\tP1-01\tName 1.1\t0\t5\tyes\t\twrite"), std::string::npos)
        << lines[0];
    EXPECT_EQ(Lines(Run("journal --station 2").out).size(), 0u);
    EXPECT_EQ(Lines(Run("journal --station 1").out).size(), 2u);
    // --since takes a bare date as well as a time with its zone. A text that is neither ends with
    // status 2, not with an empty list.
    EXPECT_EQ(Lines(Run("journal --since 2999-01-01").out).size(), 0u);
    EXPECT_EQ(Lines(Run("journal --since 2000-01-01T00:00Z").out).size(), 2u);
    EXPECT_EQ(Run("journal --since yesterday").status, 2);

    ASSERT_EQ(Run("journal --csv " + File("j.csv")).status, 0);
    lines = Lines(Slurp(File("j.csv")));
    // The header and two entries. CSV lines end in "\r\n" and Lines() removes only the '\n', so
    // the header is compared with its '\r'.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0],
              "time,station,drive,register,parameter,name,old,new,accepted,readback,action\r");

    // A damaged line is skipped and said, the others still shown.
    std::ofstream(Journal(), std::ios::app) << "{\"time\": \"2026-\n";
    r = Run("journal");
    EXPECT_EQ(Lines(r.out).size(), 2u);
    // The message goes to stderr, so the list on stdout still holds two lines.
    EXPECT_NE(r.err.find("1 line(s)"), std::string::npos) << r.err;
}

TEST_F(JournalCli, AJournalThatCannotBeWrittenNeverStopsTheWrite) {
    std::filesystem::create_directory(Journal());  // a folder where the file should be
    const CliRun r = Run("params import " + ImportFile(9));
    EXPECT_EQ(r.status, 0) << r.err;
    // Register 100 belongs to P1, so the import went on past P0 although no entry could be
    // written.
    EXPECT_EQ(drive.sim().Holding(100), 9);
    // Said once, not once per register.
    const std::string said = "change journal cannot be written";
    const auto first = r.err.find(said);
    ASSERT_NE(first, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(said, first + 1), std::string::npos) << r.err;
}

TEST_F(JournalCli, KilledImportLeavesOnlyWholeEntries) {
    // Every reply late: the import crawls, so it is surely killed part-way.
    drive.sim().DelayReplies(1000000, 50);
    // "exec" puts kelvaractl in the shell's place under the same process id. Without it SIGKILL
    // would hit only the shell and the import would run on. The timeout stays far above the 50 ms
    // delay, so late replies do not fail the import.
    const std::string cmd = "exec " + CommandLine("params import " + ImportFile(11)) +
                            " --timeout 2000 >/dev/null 2>&1";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits for real progress instead of a fixed time. The deadline ends the wait if the import
    // never gets that far.
    while (Lines(Slurp(Journal())).size() < 5 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // An import that finished by itself would prove nothing about being killed.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the import ended before it was killed";
    const auto e = Entries(Journal());
    ASSERT_GE(e.size(), 5u);
    ASSERT_LE(e.size(), 24u);  // still within P0
    // Written top row first: P0 rows 24, 23, ... with nothing missing in between.
    for (std::size_t i = 0; i < e.size(); ++i) {
        // The comparison counts as 1 from row 3 down, to step over the read-only row: i = 20 gives
        // 4, i = 21 gives 3 - 1 = 2, i = 23 gives 0.
        EXPECT_EQ(e[i]["register"], 24 - static_cast<int>(i) - (24 - static_cast<int>(i) <= 3));
        EXPECT_EQ(e[i]["new"], 11);
        EXPECT_EQ(e[i]["accepted"], true);
    }
    // The drive holds what the journal says it accepted.
    for (const auto& entry : e) {
        EXPECT_EQ(drive.sim().Holding(entry["register"].get<int>()), 11);
    }
}

}  // namespace

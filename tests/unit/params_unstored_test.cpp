// Which parameters a drive holds unstored, from the change journal, and what
// the parameter page says after a cell write.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/register_map.h"
#include "drive/app/change_journal.h"
#include "drive/params/param_feedback.h"
#include "drive/params/unstored_params.h"
#include "support/temp_dir.h"

namespace {

// Builds one journal entry as if a value of 1 had been written to reg. Registers below 500 also
// get a parameter number made of the hundreds and the remainder, so 155 becomes "P1-55" and 7
// becomes "P0-7", without a leading zero. From 500 up, as with 4096, paramNumber stays empty.
JournalEntry Write(int station, const std::string& drive, int reg, bool accepted = true) {
    JournalEntry e;
    e.time = JournalTimeNow();
    e.station = station;
    e.drive = drive;
    e.reg = reg;
    e.newValue = 1;
    e.accepted = accepted;
    if (reg < 500) {
        e.paramNumber = "P";
        e.paramNumber += std::to_string(reg / 100);
        e.paramNumber += '-';
        e.paramNumber += std::to_string(reg % 100);
    }
    return e;
}

// A store is an ordinary journal entry whose register is kStorePermanent, so it takes its place in
// order among the parameter writes. With accepted false it stands for a store the drive did not
// carry out.
JournalEntry Store(int station, const std::string& drive, bool accepted = true) {
    return Write(station, drive, regmap::kStorePermanent, accepted);
}

const std::string kDriveA = "model 1204 version 105";
const std::string kDriveB = "model 2208 version 101";

TEST(UnstoredParameters, WritesSinceTheLastAcceptedStoreOfThatDrive) {
    // Oldest entry first, and the order matters: register 6 comes before the accepted store and so
    // is in no expected set, while 7 and 155 come after it and remain.
    const std::vector<JournalEntry> journal = {
        Write(1, kDriveA, 6),
        Store(1, kDriveA),
        Write(1, kDriveA, 7),
        Write(1, kDriveA, 155),
        Write(1, kDriveA, 156, false),  // refused: the drive never took it
        Store(1, kDriveA, false),       // a store that failed keeps them
        Write(1, kDriveA, 4096),        // no parameter
        Write(2, kDriveA, 8),           // another station
        Write(1, kDriveB, 9),           // another drive on the same station
        Write(1, "", 10),               // written before the drive was identified
    };
    struct Case {
        int station;
        std::string drive;
        std::set<int> regs;
    };
    // An entry with an empty drive name counts for whichever drive is asked about on its station,
    // which is why 10 appears in all three sets of station 1 and not in that of station 2. A
    // station with no entries gives an empty set.
    const Case cases[] = {
        {1, kDriveA, {7, 10, 155}},
        {1, kDriveB, {9, 10}},     // B's writes, and those made before any identity
        {1, "", {7, 9, 10, 155}},  // not identified now: by the station alone
        {2, kDriveA, {8}},
        {3, kDriveA, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UnstoredRegisters(journal, c.station, c.drive), c.regs)
            << c.station << " " << c.drive;
    }
    // A store without a drive name works the same way in reverse: added to a copy of the journal,
    // it clears 7, 10 and 155 for the named drive A.
    std::vector<JournalEntry> stored = journal;
    stored.push_back(Store(1, ""));
    EXPECT_TRUE(UnstoredRegisters(stored, 1, kDriveA).empty());
}

// One tracker is asked again after each append, so it has to notice what was added since its last
// answer: {6}, then {6, 107}, then nothing once the store is in. The first question comes before
// the file exists and must not spoil the later ones.
TEST(UnstoredParameters, TrackerFollowsTheFileAsItGrows) {
    TempDir dir;
    const auto path = dir.path() / "journal.jsonl";
    UnstoredTracker tracker;
    EXPECT_TRUE(tracker.Registers(path, 1, kDriveA).empty());  // no file yet
    ChangeJournal journal(path);
    journal.Append(Write(1, kDriveA, 6));
    EXPECT_EQ(tracker.Registers(path, 1, kDriveA), (std::set<int>{6}));
    journal.Append(Write(1, kDriveA, 107));
    EXPECT_EQ(tracker.Registers(path, 1, kDriveA), (std::set<int>{6, 107}));
    journal.Append(Store(1, kDriveA));
    EXPECT_TRUE(tracker.Registers(path, 1, kDriveA).empty());
}

TEST(UnstoredParameters, TextsForTheBarAndTheCommandLine) {
    EXPECT_EQ(UnstoredText(0), u"");
    EXPECT_EQ(UnstoredText(12), u"12 项参数未固化");
    const std::string reminder = UnstoredReminderText(3);
    // The reminder has to stay on one line. The rfind with position 0 below is a prefix test: it
    // can match only at the very start of the text.
    EXPECT_EQ(reminder.find('\n'), std::string::npos);
    EXPECT_EQ(reminder.rfind("3 parameter(s)", 0), 0u) << reminder;
}

TEST(CellWriteReport, SaysWhatTheDriveHoldsWithTheUnit) {
    // Only the unit, the last of the ten columns, differs between rows. The report takes the
    // number from column 3 and the name from column 4, counted from 0.
    const auto row = [](const char16_t* unit) {
        CReadCfgFile::_Parameter_Table r;
        r.columns = {u"W", u"", u"", u"P0-07", u"刚性等级", u"", u"0", u"31", u"12", unit};
        return r;
    };
    CReadCfgFile cfg;
    // One row in each of two groups makes row 0 valid for both. Group 0 has a real unit; group 1
    // has "-", which the report must leave out rather than print after the value.
    cfg.parameterTables[0].assign(1, row(u"级"));
    cfg.parameterTables[1].assign(1, row(u"-"));
    struct Case {
        int group;
        std::int16_t typed;
        std::optional<std::int16_t> held;
        std::u16string text;
    };
    // The wording depends on held: equal to typed, the write is confirmed; different, as with 40
    // typed and 31 held, the text names both values; empty, the value could not be read back and
    // only the write is reported.
    const Case cases[] = {
        {0, 14, 14, u"P0-07 刚性等级: 已写入 14 级, 读回 14 级"},
        {0, 40, 31, u"P0-07 刚性等级: 写入 40 级, 驱动器保持 31 级"},
        {0, 14, std::nullopt, u"P0-07 刚性等级: 已写入 14 级, 未能读回"},
        {1, -3, -3, u"P0-07 刚性等级: 已写入 -3, 读回 -3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CellWriteReport(cfg, c.group, 0, c.typed, c.held), c.text);
    }
}

}  // namespace

// The change journal as the window and kelvaractl show it: which entries a
// filter keeps, their order, and the CSV.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drive/app/journal_view.h"

namespace {

// Builds an accepted entry whose new value equals its register. The old value, read-back, drive
// and action keep their defaults, which the CSV test relies on for its refused entry.
JournalEntry Entry(const std::string& time, int station, int reg, const std::string& number = {},
                   const std::string& name = {}) {
    JournalEntry e;
    e.time = time;
    e.station = station;
    e.reg = reg;
    e.paramNumber = number;
    e.paramName = name;
    e.newValue = reg;
    e.accepted = true;
    return e;
}

// Reduces entries to their register numbers in the order given. The journals here use each
// register once, so the numbers identify the entries.
std::vector<int> Registers(const std::vector<JournalEntry>& entries) {
    std::vector<int> regs;
    for (const JournalEntry& e : entries) {
        regs.push_back(e.reg);
    }
    return regs;
}

// Oldest first, as the file holds them.
const std::vector<JournalEntry> kJournal = {
    Entry("2026-12-13T23:59:59Z", 1, 5, "P0-05", "速度增益"),
    Entry("2026-12-14T08:00:00Z", 2, 105, "P1-05", "位置增益"),
    Entry("2026-12-14T09:30:00+01:00", 1, 156),  // 08:30 UTC
    Entry("2026-12-14T08:30:00Z", 1, 401, "P4-01", "输入2功能"),
    Entry("2026-12-15T00:00:00Z", 3, 65535),
};

TEST(JournalView, FiltersByStationParameterAndTime) {
    // The bounds are written in UTC, so the expected lists do not depend on the time zone of the
    // machine.
    const long long dec14 = *ParseJournalTime("2026-12-14T00:00:00Z");
    const long long dec15 = *ParseJournalTime("2026-12-15T00:00:00Z");
    struct Case {
        const char* name;
        // The fields are station, text, from and until. An empty one sets no condition, and those
        // given must all hold.
        JournalFilter filter;
        std::vector<int> registers;  // in file order
    };
    // The text is matched against part of the parameter number or name, but against a register
    // only as a whole and without surrounding spaces: " 156 " finds 156, while "15" finds nothing.
    // The until bound is exclusive, so the entry stamped exactly at dec15 is left out and
    // adjoining days do not share entries.
    const Case cases[] = {
        {"nothing asked", {}, {5, 105, 156, 401, 65535}},
        {"station", {1, "", {}, {}}, {5, 156, 401}},
        {"a station that never wrote", {9, "", {}, {}}, {}},
        {"part of a number, any case", {{}, "p0-", {}, {}}, {5}},
        {"part of a name", {{}, "增益", {}, {}}, {5, 105}},
        {"a register written in full", {{}, " 156 ", {}, {}}, {156}},
        {"digits match registers only whole", {{}, "15", {}, {}}, {}},
        {"from, offsets honoured", {{}, "", dec14, {}}, {105, 156, 401, 65535}},
        {"until, its own second excluded", {{}, "", {}, dec15}, {5, 105, 156, 401}},
        {"one day", {{}, "", dec14, dec15}, {105, 156, 401}},
        {"all together", {1, "P4", dec14, dec15}, {401}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Registers(MatchingEntries(kJournal, c.filter)), c.registers) << c.name;
    }
}

TEST(JournalView, NewestFirstByTimeLaterWrittenFirstWithinASecond) {
    // A copy, because the insertions below must not reach the other tests. The one at index 4
    // counts from the original order, right behind 401, so it has to come before the insertion at
    // the front shifts everything by one.
    std::vector<JournalEntry> entries = kJournal;
    // Written after 401 in the same second.
    entries.insert(entries.begin() + 4, Entry("2026-12-14T08:30:00Z", 1, 402));
    // Written first, with a clock that was ahead then.
    entries.insert(entries.begin(), Entry("2026-12-16T00:00:00Z", 1, 7));
    // 156 (08:30 UTC, in another offset) and 402 share 401's second.
    EXPECT_EQ(Registers(NewestFirst(entries, {})),
              (std::vector<int>{7, 65535, 402, 401, 156, 105, 5}));
    // Filtering by station leaves the order of the remaining entries as it was, ties included.
    EXPECT_EQ(Registers(NewestFirst(entries, {1, "", {}, {}})),
              (std::vector<int>{7, 402, 401, 156, 5}));
    // Station 1 wrote several entries but is listed once.
    EXPECT_EQ(JournalStations(entries), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(NewestFirst({}, {}).empty());
}

TEST(JournalView, LocalDaysAndDaysThatDoNotExist) {
    const auto start = LocalDayStart(2026, 12, 14);
    const auto after = LocalDayAfter(2026, 12, 14);
    ASSERT_TRUE(start.has_value());
    ASSERT_TRUE(after.has_value());
    // A date without a time or zone is read as local midnight, unlike the stamps with Z or an
    // offset above.
    EXPECT_EQ(*start, *ParseJournalTime("2026-12-14"));
    EXPECT_EQ(*after, *ParseJournalTime("2026-12-15"));
    // The day after rolls over the month and the year.
    EXPECT_EQ(LocalDayAfter(2026, 12, 31), ParseJournalTime("2027-01-01"));
    // A day that is not in the calendar gives no value. Normalising it, as mktime does, would turn
    // 29 February 2026 into 1 March and quietly filter by the wrong day. 2028 is a leap year, so
    // its 29 February exists.
    EXPECT_FALSE(LocalDayStart(2026, 2, 29).has_value());
    EXPECT_FALSE(LocalDayAfter(2026, 2, 30).has_value());
    EXPECT_FALSE(LocalDayStart(2026, 13, 1).has_value());
    EXPECT_TRUE(LocalDayStart(2028, 2, 29).has_value());
}

TEST(JournalView, CsvHasAHeaderAndQuotesWhatNeedsIt) {
    // The name holds a comma and quotes, so the field must be quoted and its inner quotes doubled.
    JournalEntry e = Entry("2026-12-14T08:00:00+01:00", 2, 105, "P1-05", "增益, \"快\"");
    e.drive = "KV-100 V1.2";
    e.oldValue = -3;
    e.newValue = 12;
    e.readBack = 10;
    e.action = "parameter page P1 cell";
    // Without an old value the column reads "unknown", and a missing read-back stays empty, so
    // neither can be mistaken for 0. The new value 156 comes from Entry.
    JournalEntry refused = Entry("2026-12-14T08:00:01+01:00", 2, 156);
    refused.accepted = false;
    refused.action = "spectrum page notch field";
    EXPECT_EQ(JournalCsv({e, refused}),
              "time,station,drive,register,parameter,name,old,new,accepted,readback,action\r\n"
              "2026-12-14T08:00:00+01:00,2,KV-100 V1.2,105,P1-05,\"增益, \"\"快\"\"\",-3,12,yes,"
              "10,parameter page P1 cell\r\n"
              "2026-12-14T08:00:01+01:00,2,,156,,,unknown,156,no,,spectrum page notch field\r\n");
    // An empty journal still gives the header row.
    EXPECT_EQ(JournalCsv({}),
              "time,station,drive,register,parameter,name,old,new,accepted,readback,action\r\n");
}

}  // namespace

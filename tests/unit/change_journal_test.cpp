// The change journal file: whole lines, rotation by size, times it can filter by.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "drive/app/change_journal.h"
#include "drive/app/kelvara_app.h"
#include "support/source_tree.h"
#include "support/temp_dir.h"

namespace {

// Writes change journal entries to files in temporary folders and reads them back, to pin the line
// format, the rotation, the reporting of failures and appends from two threads. Further tests
// build entries from an application object's parameter image, parse time stamps, and choose the
// journal's path with the user's data folder pointed elsewhere. The entries made here differ only
// in register and time, so the register tells which lines survived and in what order.
JournalEntry Entry(int reg) {
    JournalEntry e;
    e.time = JournalTimeNow();
    e.station = 3;
    e.reg = reg;
    e.paramNumber = "P1-01";
    e.paramName = "速度\t\"增益\"";
    e.oldValue = -5;
    e.newValue = 12;
    e.accepted = true;
    e.readBack = 11;
    e.action = "参数页 写入";
    return e;
}

TEST(ChangeJournal, EntriesComeBackAsWritten) {
    const JournalEntry e = Entry(101);
    const auto back = ParseJournalLine(JournalLine(e));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->time, e.time);
    EXPECT_EQ(back->paramName, e.paramName);
    EXPECT_EQ(back->oldValue, -5);
    EXPECT_EQ(back->readBack, 11);
    EXPECT_EQ(back->action, e.action);
    // The two absent values are written differently: an old value never read becomes the word
    // unknown, a missing read-back becomes null.
    JournalEntry unknown = e;
    unknown.oldValue.reset();
    unknown.readBack.reset();
    const std::string line = JournalLine(unknown);
    EXPECT_NE(line.find("\"old\":\"unknown\""), std::string::npos) << line;
    EXPECT_NE(line.find("\"readback\":null"), std::string::npos) << line;
    // The line end is left to whoever writes the file, which is why the size sums below add 1 to a
    // line's length.
    EXPECT_EQ(line.find('\n'), std::string::npos);
    // An empty line, a cut one, JSON that is not an object, and an object lacking most fields are
    // each refused as a whole.
    for (const char* bad : {"", "{", "[1]", "{\"time\":\"x\",\"station\":1}"}) {
        EXPECT_FALSE(ParseJournalLine(bad).has_value()) << bad;
    }
}

TEST(ChangeJournal, RotatesBySizeKeepingTheNewestEntries) {
    TempDir dir;
    const auto path = dir.path() / "journal.jsonl";
    // One line with its line end. The registers 100 to 124 all have three digits, so each line is
    // as long as this one and the limit is exactly ten lines.
    const std::size_t lineBytes = JournalLine(Entry(100)).size() + 1;
    ChangeJournal journal(path, lineBytes * 10);
    // Ten lines fill the file, so 110 and 120 each start a new one. The second rotation replaces
    // the older file, which drops 100 to 109.
    for (int i = 0; i < 25; ++i) {
        ASSERT_TRUE(journal.Append(Entry(100 + i)));
    }
    EXPECT_LE(std::filesystem::file_size(path), lineBytes * 10);
    const JournalRead read = ReadJournal(path);
    EXPECT_EQ(read.malformedLines, 0);
    // 120..124 in the current file, 110..119 in the rotated one; the first ten gone.
    ASSERT_EQ(read.entries.size(), 15u);
    EXPECT_EQ(read.entries.front().reg, 110);
    EXPECT_EQ(read.entries.back().reg, 124);
}

TEST(ChangeJournal, AFailureIsSaidOnce) {
    TempDir dir;
    ChangeJournal journal(dir.path() / "missing" / "journal.jsonl");
    int said = 0;
    journal.onFirstFailure = [&](const std::string&) { ++said; };
    EXPECT_FALSE(journal.Append(Entry(1)));
    // Later appends still return false; only the callback stays quiet after the first failure.
    EXPECT_FALSE(journal.Append(Entry(2)));
    EXPECT_EQ(said, 1);
}

// The link's thread and the window append at once: whole lines, none lost,
// and a failure said once in all.
TEST(ChangeJournal, AppendsFromTwoThreadsStayWholeAndAFailureIsSaidOnce) {
    TempDir dir;
    const auto path = dir.path() / "journal.jsonl";
    const std::size_t lineBytes = JournalLine(Entry(1000)).size() + 1;
    // Room for 400 lines against the 300 written, so no rotation can hide a lost line.
    ChangeJournal journal(path, lineBytes * 400);
    constexpr int kEach = 150;
    auto append = [&](int first) {
        for (int i = 0; i < kEach; ++i) {
            journal.Append(Entry(first + i));
        }
    };
    std::thread other(append, 2000);
    append(1000);
    // Both writers must be done before the file is read, or the count would depend on timing.
    other.join();
    const JournalRead read = ReadJournal(path);
    EXPECT_EQ(read.malformedLines, 0);
    EXPECT_EQ(read.entries.size(), 2u * kEach);

    ChangeJournal broken(dir.path() / "missing" / "journal.jsonl");
    // Atomic because the first failure, and with it the callback, may fall on either thread.
    std::atomic<int> said{0};
    // Set before the second thread starts, since both threads use it.
    broken.onFirstFailure = [&](const std::string&) { ++said; };
    std::thread second([&] {
        for (int i = 0; i < 50; ++i) {
            broken.Append(Entry(i));
        }
    });
    for (int i = 0; i < 50; ++i) {
        broken.Append(Entry(i));
    }
    second.join();
    EXPECT_EQ(said.load(), 1);
}

// The drive's identity comes from its model and version rows once they were
// read; a parameter's old value only once its register was.
TEST(ChangeJournal, EntryTakesIdentityAndOldValueFromWhatWasRead) {
    CKelvaraApp app;
    app.cfg.ReadConfigFile(SourceDir() / "data" / "Language" / "Define.cfg");
    for (std::size_t g = 0; g < app.paramCount.size(); ++g) {
        app.paramCount[g] = static_cast<int>(app.cfg.parameterTables[g].size());
    }
    app.station = 4;
    app.journalAction = "test";
    const std::pair<std::size_t, std::int16_t> words[] = {
        {0, 1204},  // P0-00 驱动器型号
        {1, 105},   // P0-01 软件版本
        {5, 7},
    };
    for (const auto& [reg, word] : words) {
        // Put stores the word without marking it as read, so the entry built next has neither a
        // drive identity nor an old value, although the image holds the numbers.
        app.paramImage.Put(reg, word);  // not from the drive
    }
    JournalEntry before = JournalEntryFor(app, 5, 9);
    EXPECT_EQ(before.drive, "");
    EXPECT_FALSE(before.oldValue.has_value());
    EXPECT_EQ(before.paramNumber, "P0-05");
    for (const auto& [reg, word] : words) {
        // Set stores the same words again, this time as read; only that mark makes the identity
        // and the old value 7 appear.
        app.paramImage.Set(reg, word);  // as the drive gave them
    }
    const JournalEntry after = JournalEntryFor(app, 5, 0xFFFF);
    EXPECT_EQ(after.drive, "model 1204 version 105");
    EXPECT_EQ(after.oldValue, 7);
    EXPECT_EQ(after.newValue, -1) << "a parameter's word is signed";
    EXPECT_EQ(after.station, 4);
    EXPECT_EQ(after.action, "test");
    // The same word 0xFFFF gives -1 for register 5 but 65535 here, because no parameter row claims
    // register 65535 and the word is taken unsigned.
    const JournalEntry notch = JournalEntryFor(app, 65535, 0xFFFF);
    EXPECT_EQ(notch.newValue, 65535) << "a register that is no parameter is not";
    EXPECT_TRUE(notch.paramNumber.empty());
    // An identity set on the application wins over the one built from the model and version rows.
    app.driveIdentity = "told";
    EXPECT_EQ(JournalEntryFor(app, 5, 1).drive, "told");
    // P1-02 takes 15..51200: its words are unsigned, old and new alike.
    app.paramImage.Set(102, static_cast<std::int16_t>(0xC350));
    const JournalEntry wide = JournalEntryFor(app, 102, 0x9C40);
    EXPECT_EQ(wide.newValue, 40000);
    EXPECT_EQ(wide.oldValue, 50000);
}

TEST(ChangeJournal, TimesWithAndWithoutOffset) {
    struct Case {
        const char* text;
        std::optional<long long> seconds;
    };
    // Seconds since 1970 in UTC, with the offset subtracted: midnight at -0130 is 01:30 UTC, hence
    // 5400. Seconds may be left out, but a month 13, an hour 25 or a one-digit offset gives no
    // value.
    const Case cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"1970-01-01T01:00:00+01:00", 0},
        {"1970-01-01T00:00:00-0130", 5400},
        {"2026-12-14T14:06Z", 1797257160},
        {"2026-12-14T14:06:26+01:00", 1797253586},
        {"2026-13-01", std::nullopt},
        {"2026-12-14T25:00", std::nullopt},
        {"2026-12-14T14:06+1", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseJournalTime(c.text), c.seconds) << c.text;
    }
    // Our own stamps read back as now.
    const auto now = ParseJournalTime(JournalTimeNow());
    ASSERT_TRUE(now.has_value());
    // The stamp and the clock are read one after the other, so a few seconds' difference is
    // allowed.
    EXPECT_NEAR(static_cast<double>(*now), static_cast<double>(std::time(nullptr)), 5.0);
}

}  // namespace

namespace {

// Points the user's data folder at `dir` for one test and back afterwards.
class UserDataFolderAt {
public:
    explicit UserDataFolderAt(const std::filesystem::path& dir) {
        if (const char* old = std::getenv(kName)) {
            // Copied into a string before Put runs, because changing the environment may
            // invalidate the pointer getenv returned.
            old_ = old;
        }
        Put(dir.string());
    }
    // A variable that was not set before is passed on as empty, which removes it again.
    ~UserDataFolderAt() { Put(old_.value_or(std::string())); }
    // A copy would put the old value back a second time, perhaps in the middle of another test.
    UserDataFolderAt(const UserDataFolderAt&) = delete;
    UserDataFolderAt& operator=(const UserDataFolderAt&) = delete;

private:
#ifdef _WIN32
    static constexpr const char* kName = "APPDATA";
    static void Put(const std::string& v) {
        // On Windows an empty value removes the variable, so no separate branch is needed.
        _putenv_s(kName, v.c_str());
    }
#else
    static constexpr const char* kName = "XDG_DATA_HOME";
    static void Put(const std::string& v) {
        if (v.empty()) {
            unsetenv(kName);
        } else {
            setenv(kName, v.c_str(), 1);
        }
    }
#endif
    std::optional<std::string> old_;
};

// One journal per user, shared by the window and kelvaractl; --journal still
// chooses another; the journal an older program kept beside itself is moved
// into the user's once, its lines after the user's, and said.
TEST(ChangeJournal, OneJournalPerUserAndTheOldOneMovedInOnce) {
    TempDir dir;
    // Must stand before the first UserJournalPath call, which would otherwise name the real user's
    // folder. Declared after the temporary folder, it is also undone before that folder goes.
    const UserDataFolderAt data(dir.path() / "data");
    const std::filesystem::path exeDir = dir.path() / "bin";
    std::filesystem::create_directories(exeDir);
    const std::filesystem::path user = UserJournalPath(exeDir);
    EXPECT_EQ(user.parent_path().parent_path(), dir.path() / "data");
    EXPECT_EQ(user.filename(), kJournalFileName);

    std::string notice;
    // A path given explicitly comes back unchanged, and nothing is moved.
    EXPECT_EQ(OpenJournalPath("/elsewhere/j.jsonl", exeDir, notice), "/elsewhere/j.jsonl");
    EXPECT_TRUE(notice.empty());
    EXPECT_EQ(OpenJournalPath({}, exeDir, notice), user);
    EXPECT_TRUE(notice.empty());
    EXPECT_TRUE(std::filesystem::is_directory(user.parent_path())) << "made for a new user";

    // Relies on the call above having made the folder; an append into a missing one fails.
    EXPECT_TRUE(ChangeJournal(user).Append(Entry(1)));
    // Two entries beside the program play the older journal, while the user's own already holds
    // entry 1.
    ChangeJournal(DefaultJournalPath(exeDir)).Append(Entry(2));
    ChangeJournal(DefaultJournalPath(exeDir)).Append(Entry(3));
    EXPECT_EQ(OpenJournalPath({}, exeDir, notice), user);
    EXPECT_NE(notice.find("moved"), std::string::npos) << notice;
    EXPECT_FALSE(std::filesystem::exists(DefaultJournalPath(exeDir)));
    const JournalRead read = ReadJournal(user);
    EXPECT_EQ(read.malformedLines, 0);
    ASSERT_EQ(read.entries.size(), 3u);
    EXPECT_EQ(read.entries[1].reg, Entry(2).reg);
    EXPECT_EQ(read.entries[2].reg, Entry(3).reg);
    // Once only.
    EXPECT_EQ(OpenJournalPath({}, exeDir, notice), user);
    // The notice still held the text about the move, so finding it empty shows that each call sets
    // it afresh.
    EXPECT_TRUE(notice.empty());
    EXPECT_EQ(ReadJournal(user).entries.size(), 3u);
}

}  // namespace

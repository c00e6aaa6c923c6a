// The alarm history beside the change journal, the alarm's name and bar text,
// and the demo configuration's alarm box.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/text_util.h"
#include "drive/app/change_journal.h"
#include "drive/status/alarm_history.h"
#include "drive/status/status_alarm.h"
#include "support/source_tree.h"
#include "support/temp_dir.h"

namespace {

// Feeds alarm codes to Note, which decides what counts as a change, and reads the lines it wrote
// in a temporary folder back through ReadAlarmHistory. Sorting, filtering and CSV output are
// checked on events built in memory, names and bar texts on a configuration. The events made here
// have no drive, and for a code other than 0 they carry a name with a tab, quotes and a comma, so
// that both the stored line and the CSV have something to escape.
AlarmEvent Event(const std::string& time, int station, int code) {
    AlarmEvent e;
    e.time = time;
    e.station = station;
    e.code = code;
    e.name = code == 0 ? "无报警" : "位置\t\"偏差\",过大";
    return e;
}

TEST(AlarmHistory, LivesBesideTheJournalAndRecordsOnlyChangesPerStation) {
    TempDir dir;
    const auto path = AlarmHistoryPath(dir.path() / "journal.jsonl");
    EXPECT_EQ(path, dir.path() / "alarms.jsonl");
    AlarmHistory history(path);
    struct Case {
        int station;
        int code;
        bool change;
    };
    // A drive that answers 0 from the start leaves no line; each station
    // keeps its own last code.
    const Case cases[] = {{1, 0, false}, {1, 6, true},  {1, 6, false}, {2, 6, true},
                          {1, 0, true},  {2, 6, false}, {1, 0, false}, {2, 3, true}};
    for (const Case& c : cases) {
        bool written = false;
        // The return value and the flag agree here because the file can be written; they part only
        // when the write fails.
        EXPECT_EQ(history.Note(c.station, "model 1204 version 105", c.code, "n", &written),
                  c.change)
            << c.station << " " << c.code;
        EXPECT_EQ(written, c.change);
    }
    const AlarmHistoryRead read = ReadAlarmHistory(path);
    EXPECT_EQ(read.malformedLines, 0);
    // Eight notes leave four lines, in the order noted: station 1 code 6, station 2 code 6,
    // station 1 code 0, station 2 code 3. Index 2 is therefore station 1 going back to 0.
    ASSERT_EQ(read.events.size(), 4u);
    EXPECT_EQ(read.events[0].code, 6);
    EXPECT_EQ(read.events[0].drive, "model 1204 version 105");
    EXPECT_EQ(read.events[2].station, 1);
    EXPECT_EQ(read.events[2].code, 0);
    EXPECT_TRUE(ParseJournalTime(read.events[3].time).has_value());
}

TEST(AlarmHistory, SurvivesARestartWithoutRepeatingAStandingAlarm) {
    TempDir dir;
    const auto path = dir.path() / "alarms.jsonl";
    // The temporary object is gone at the end of this statement, so the next one can know code 9
    // only from the file.
    AlarmHistory(path).Note(4, "", 9, "电池");
    // The next run finds the alarm still standing, then sees it go.
    AlarmHistory again(path);
    EXPECT_FALSE(again.Note(4, "", 9, "电池"));
    EXPECT_TRUE(again.Note(4, "", 0, "无报警"));
    const auto events = ReadAlarmHistory(path).events;
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].code, 0);
}

TEST(AlarmHistory, UnwritableFileIsSaidAndTheChangeStillCounts) {
    TempDir dir;
    // The folder is never created, so the file cannot be opened for writing.
    AlarmHistory history(dir.path() / "missing" / "alarms.jsonl");
    // Starts true, so that only Note itself can turn it false.
    bool written = true;
    EXPECT_TRUE(history.Note(1, "", 5, "超速", &written));
    EXPECT_FALSE(written);
}

TEST(AlarmHistory, LinesComeBackAndDamagedOnesAreCounted) {
    TempDir dir;
    const auto path = dir.path() / "alarms.jsonl";
    const AlarmEvent e = Event("2026-12-14T10:00:00+01:00", 3, 6);
    {
        std::ofstream out(path, std::ios::binary);
        // AlarmLine brings no line end of its own. The two damaged lines are an object whose time
        // is a number and a text that is not JSON; the empty last line does not count as damaged.
        out << AlarmLine(e) << "\n{\"time\":1}\nnot json\n\n";
    }
    const AlarmHistoryRead read = ReadAlarmHistory(path);
    EXPECT_EQ(read.malformedLines, 2);
    ASSERT_EQ(read.events.size(), 1u);
    EXPECT_EQ(read.events[0].name, e.name);
    EXPECT_EQ(read.events[0].time, e.time);
    EXPECT_TRUE(read.events[0].drive.empty());
}

TEST(AlarmHistory, NewestFirstByStationAndTimeAndAsCsv) {
    const std::vector<AlarmEvent> events = {
        Event("2026-12-14T10:00:00+00:00", 1, 6), Event("2026-12-14T10:00:00+00:00", 1, 0),
        Event("2026-12-13T09:00:00+00:00", 2, 4), Event("2026-12-15T08:00:00+00:00", 2, 0)};
    const auto all = AlarmsNewestFirst(events, {});
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].time, "2026-12-15T08:00:00+00:00");
    // The same second: the later written first.
    EXPECT_EQ(all[1].code, 0);
    EXPECT_EQ(all[2].code, 6);
    EXPECT_EQ(all[3].station, 2);

    AlarmFilter filter;
    filter.station = 2;
    // Of station 2's two events, the one of the 13th at 09:00 lies before this bound and drops
    // out, leaving the one of the 15th.
    filter.from = ParseJournalTime("2026-12-14T00:00Z");
    const auto some = AlarmsNewestFirst(events, filter);
    ASSERT_EQ(some.size(), 1u);
    EXPECT_EQ(some[0].time, "2026-12-15T08:00:00+00:00");

    // The empty drive leaves two commas in a row. The name is quoted and its inner quotes doubled,
    // while the tab stays as it is.
    EXPECT_EQ(AlarmCsv({events[0]}),
              "time,station,drive,code,name\r\n"
              "2026-12-14T10:00:00+00:00,1,,6,\"位置\t\"\"偏差\"\",过大\"\r\n");
}

TEST(AlarmNames, BarTextNamesTheCodeFromTheConfiguration) {
    CReadCfgFile cfg;
    for (const auto& [code, name] :
         {std::pair{u"0", u"无报警"}, std::pair{u"6", u"位置偏差过大"}}) {
        CReadCfgFile::_Alarm_Information row;
        row.columns = {code, name, u"原因"};
        cfg.alarms.push_back(row);
    }
    EXPECT_EQ(AlarmName(cfg, 6), u"位置偏差过大");
    // Code 60 begins with the digit of the known code 6, so a match on part of the code would show
    // here. An unknown code has an empty name, and its bar text ends after the number with no
    // trailing space.
    EXPECT_EQ(AlarmName(cfg, 60), u"");
    EXPECT_EQ(AlarmBarText(cfg, 6), u"报警 6 位置偏差过大");
    EXPECT_EQ(AlarmBarText(cfg, 60), u"报警 60");
}

// The box's third line is the configuration's text 131 and then the row's
// own text: the demo's rows must not say again what text 131 already says.
TEST(AlarmNames, DemoAlarmBoxDoesNotRepeatItsLabel) {
    CReadCfgFile cfg;
    const auto path = SourceDir() / "data" / "Language" / "Define.cfg";
    ASSERT_TRUE(cfg.ReadConfigFile(path, nullptr));
    // Keeps the loop below from passing on an empty or nearly empty table.
    ASSERT_GT(cfg.alarms.size(), 10u);
    const std::u16string label = cfg.GetShowScreenText(131);
    // An empty label would be found at position 0 of any text, and each row would fail for the
    // wrong reason.
    ASSERT_FALSE(label.empty());
    // "原因及处理：" begins with "原因"; so may no row's text.
    const std::u16string firstWord = label.substr(0, 2);
    for (std::size_t row = 0; row < cfg.alarms.size(); ++row) {
        const std::u16string code = cfg.GetAlarmField(static_cast<int>(row), 0);
        const std::u16string text =
            AlarmText(cfg, static_cast<std::uint16_t>(std::stoi(U16ToUtf8(code))));
        EXPECT_EQ(text.find(label + firstWord), std::u16string::npos) << U16ToUtf8(text);
    }
}

}  // namespace

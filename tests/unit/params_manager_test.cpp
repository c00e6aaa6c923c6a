// The parameter manager's rules without a drive: choosing rows by number,
// comparing, planning which rows a write sends, snapshots on disk, CSV.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "drive/params/commissioning_report.h"
#include "drive/params/param_csv.h"
#include "drive/params/param_diff.h"
#include "drive/params/param_roles.h"
#include "drive/params/param_rules.h"
#include "drive/params/param_search.h"
#include "drive/params/param_selection.h"
#include "drive/params/param_snapshot.h"
#include "drive/params/param_write.h"
#include "support/temp_dir.h"

namespace {

// Columns follow the table's order, not the CSV's: access at 0, mark at 1, number at 3, name at 4,
// limits at 6 and 7. The unit "rpm" is the same in every row, which the search test counts on, and
// the comma in "six, with comma" forces quoting in the CSV.
CReadCfgFile::_Parameter_Table Row(std::u16string access, std::u16string mark,
                                   std::u16string number, std::u16string name, int min = -100,
                                   int max = 100) {
    CReadCfgFile::_Parameter_Table r;
    const auto n = [](int v) {
        const std::string s = std::to_string(v);
        return std::u16string(s.begin(), s.end());
    };
    r.columns = {access, mark,   u"",     number, name,    u"six, with comma",
                 n(min), n(max), u"four", u"rpm", u"five", u"seven"};
    return r;
}

// P0: 0 model (R), 1 version (R), 2 station (by name), 3 baud (by name), 4 plain
// P1: 0..2 plain, 3 marked "L"; P2: 0 marked "I" but writable; P3, P4 empty.
CReadCfgFile TestConfig() {
    CReadCfgFile cfg;
    cfg.showScreenTexts.assign(100, u"");
    // The row names hold these words in lower case behind "RS-485", so a whole-string,
    // case-sensitive comparison would not find the line rows.
    cfg.showScreenTexts[kBaudRateText] = u"Baud rate";
    cfg.showScreenTexts[kStationText] = u"Station";
    // One label ends in an ASCII colon and the other in a full-width one; the CSV header is
    // expected to show both without it.
    cfg.showScreenTexts[85] = u"Unit:";
    cfg.showScreenTexts[86] = u"Default：";
    auto& p0 = cfg.parameterTables[0];
    p0.push_back(Row(u"R", u"", u"P0-00", u"Model"));
    p0.push_back(Row(u"R", u"", u"P0-01", u"Software version"));
    p0.push_back(Row(u"W", u"", u"P0-02", u"RS-485 station"));
    p0.push_back(Row(u"W", u"", u"P0-03", u"RS-485 baud rate"));
    p0.push_back(Row(u"W", u"", u"P0-04", u"Inertia ratio", 0, 50));
    auto& p1 = cfg.parameterTables[1];
    p1.push_back(Row(u"W", u"", u"P1-00", u"Gain"));
    p1.push_back(Row(u"W", u"", u"P1-01", u"Gain 2"));
    p1.push_back(Row(u"W", u"", u"P1-02", u"Filter"));
    p1.push_back(Row(u"W", u"L", u"P1-03", u"Axis number"));
    cfg.parameterTables[2].push_back(Row(u"W", u"I", u"P2-00", u"Firmware option"));
    return cfg;
}

// The sizes must match the rows of TestConfig (5, 4, 1, 0, 0); a row added there needs a value
// here.
ParameterGroupValues Values(std::int16_t fill) {
    ParameterGroupValues v;
    v[0].assign(5, fill);
    v[1].assign(4, fill);
    v[2].assign(1, fill);
    return v;
}

// A pattern must cover the whole number: "P2-*" does not match P12-17, and "P0-2" does not match
// P0-20. Case is ignored, "?" stands for one character, and blanks around an item are dropped.
// Naming exactly takes an item without wildcards, so "*" matches P4-99 but does not name it.
TEST(ParamsManagerSelection, PatternsAndNumbers) {
    struct Case {
        const char* list;
        const char16_t* number;
        bool matches;
        bool exact;
    };
    const Case cases[] = {
        {"P1-05,P2-*", u"P1-05", true, true},
        {"P1-05,P2-*", u"p1-05", true, true},
        {"P1-05,P2-*", u"P1-50", false, false},
        {"P1-05,P2-*", u"P2-17", true, false},
        {"P1-05,P2-*", u"P12-17", false, false},
        {"p?-0*", u"P3-07", true, false},
        {"*", u"P4-99", true, false},
        {" P0-20 , P0-21", u"P0-21", true, true},
        {"P0-2", u"P0-20", false, false},
    };
    for (const Case& c : cases) {
        ParameterSelection s;
        std::string error;
        ASSERT_TRUE(s.Parse(c.list, error)) << c.list;
        EXPECT_EQ(s.Matches(c.number), c.matches) << c.list;
        EXPECT_EQ(s.NamesExactly(c.number), c.exact) << c.list;
    }
    // One empty item spoils the whole list, whether it is the entire text, at the end or between
    // two commas; the list is refused with an error text rather than read without it.
    for (const char* bad : {"", ",", "P1-05,", "P1-05,,P2-*"}) {
        ParameterSelection s;
        std::string error;
        EXPECT_FALSE(s.Parse(bad, error)) << bad;
        EXPECT_FALSE(error.empty());
    }
    ParameterSelection s;
    std::string error;
    ASSERT_TRUE(s.Parse("P1-0*,P9-*,P0-04", error));
    EXPECT_EQ(s.Unmatched(TestConfig()), std::vector<std::string>{"P9-*"});
}

TEST(ParamsManagerRoles, LineAndIdentityRows) {
    const CReadCfgFile cfg = TestConfig();
    EXPECT_TRUE(IsLineParameter(cfg, 0, 2));  // named for the station
    EXPECT_TRUE(IsLineParameter(cfg, 0, 3));  // named for the baud rate
    EXPECT_TRUE(IsLineParameter(cfg, 1, 3));  // marked
    EXPECT_FALSE(IsLineParameter(cfg, 0, 4));
    EXPECT_FALSE(IsLineParameter(cfg, 1, 9));  // no such row
    // These two are read-only rows without a mark; P2-00 below is writable and carries the mark
    // "I", so either kind can be an identity row.
    EXPECT_TRUE(IsIdentityParameter(cfg, 0, 0));
    EXPECT_TRUE(IsIdentityParameter(cfg, 0, 1));
    EXPECT_TRUE(IsIdentityParameter(cfg, 2, 0));
    EXPECT_FALSE(IsIdentityParameter(cfg, 0, 4));
    // Checked first because the next line dereferences the result, which is empty for an unknown
    // number such as P1-09.
    ASSERT_TRUE(FindParameterByNumber(cfg, u"p1-02"));
    EXPECT_EQ(*FindParameterByNumber(cfg, u"p1-02"), (ParameterRef{1, 2}));
    EXPECT_FALSE(FindParameterByNumber(cfg, u"P1-09"));
}

TEST(ParamsManagerDiff, EveryChangedRowAndItsGroup) {
    const CReadCfgFile cfg = TestConfig();
    ParameterGroupValues a = Values(1);
    ParameterGroupValues b = Values(1);
    b[0][0] = 2;   // model
    b[1][3] = -1;  // last row of P1
    b[2][0] = 7;
    const auto diffs = DiffParameterValues(a, b);
    ASSERT_EQ(diffs.size(), 3u);
    EXPECT_EQ(diffs[1].at, (ParameterRef{1, 3}));
    EXPECT_EQ(diffs[1].a, 1);
    EXPECT_EQ(diffs[1].b, -1);
    EXPECT_EQ(DifferencesPerGroup(diffs), (std::array<int, 5>{1, 1, 1, 0, 0}));
    // P1-03 drops out: its mark "L" makes it a line row, not an identity row. P0-00 and P2-00
    // stay.
    const auto identity = IdentityDifferences(cfg, diffs);
    ASSERT_EQ(identity.size(), 2u);
    EXPECT_EQ(identity[0].at, (ParameterRef{0, 0}));
    EXPECT_TRUE(DiffParameterValues(a, a).empty());
}

// Keeps the plan's order, so the comparisons below test the sending order as well as the choice. A
// register is 100 * group + row: P1-02 gives 102.
std::vector<int> Registers(const WritePlan& plan) {
    std::vector<int> out;
    for (const auto& w : plan.writes) {
        out.push_back(w.at.Register());
    }
    return out;
}

TEST(ParamsManagerPlan, OnlyChosenDifferingWritableRowsAreSent) {
    const CReadCfgFile cfg = TestConfig();
    const ParameterGroupValues drive = Values(1);
    ParameterGroupValues file = Values(1);
    for (auto& g : file) {
        for (auto& v : g) {
            v = 5;
        }
    }
    file[1][1] = 1;  // equal to the drive

    // The input points to the two value sets instead of holding them, so they must outlive it.
    // With no chosen function set, every row is a candidate.
    WritePlanInput input;
    input.target = &file;
    input.drive = &drive;
    WritePlan plan = PlanParameterWrites(cfg, input);
    // P0 from its last row down, read-only and line rows left out; P1-01 equal.
    EXPECT_EQ(Registers(plan), (std::vector<int>{4, 102, 100, 200}));
    // Skipped rows are listed in the same order as the sent ones: groups upwards, rows from the
    // last down. P1-01 appears in no list, as an equal row needs no write.
    EXPECT_EQ(plan.skippedReadOnly, (std::vector<ParameterRef>{{0, 1}, {0, 0}}));
    EXPECT_EQ(plan.skippedLine, (std::vector<ParameterRef>{{0, 3}, {0, 2}, {1, 3}}));
    EXPECT_TRUE(plan.outOfLimits.empty());

    // Ticked rows only; a line row goes when picked on purpose.
    input.chosen = [](int g, int r) { return (g == 1 && r == 0) || (g == 0 && r >= 2); };
    // Only P0-02 is picked, so register 2 is now sent while P0-03, chosen but not picked, stays in
    // skippedLine. P1-03 is not chosen at all and is therefore not listed as skipped.
    input.picked = [](int g, int r) { return g == 0 && r == 2; };
    plan = PlanParameterWrites(cfg, input);
    EXPECT_EQ(Registers(plan), (std::vector<int>{4, 2, 100}));
    EXPECT_EQ(plan.skippedLine, (std::vector<ParameterRef>{{0, 3}}));

    // Without the drive's values every chosen row is sent, equal or not.
    input.drive = nullptr;
    // P1-01 is the row whose value equals the drive's, so register 101 in the result shows that no
    // comparison took place.
    input.chosen = [](int g, int r) { return g == 1 && r < 2; };
    EXPECT_EQ(Registers(PlanParameterWrites(cfg, input)), (std::vector<int>{101, 100}));
}

// 51 in P0-04 breaks 0..50 while 9 in P1-00 is fine, so the plan names one row. Limits are judged
// for rows that would be sent: once P1 alone is chosen, the same bad value causes no entry.
TEST(ParamsManagerPlan, ALimitViolationAmongTheSentRowsBlocksTheWrite) {
    const CReadCfgFile cfg = TestConfig();
    const ParameterGroupValues drive = Values(1);
    ParameterGroupValues file = Values(1);
    file[0][4] = 51;  // 0..50
    file[1][0] = 9;
    WritePlanInput input;
    input.target = &file;
    input.drive = &drive;
    WritePlan plan = PlanParameterWrites(cfg, input);
    ASSERT_EQ(plan.outOfLimits.size(), 1u);
    EXPECT_NE(plan.outOfLimits[0].find(u"P0-04"), std::u16string::npos);
    CKelvaraApp app;  // not connected: nothing could be sent anyway
    EXPECT_FALSE(WritePlannedRows(app, plan).ok);
    // Not chosen: its value does not matter.
    input.chosen = [](int g, int) { return g == 1; };
    plan = PlanParameterWrites(cfg, input);
    EXPECT_TRUE(plan.outOfLimits.empty());
    EXPECT_EQ(Registers(plan), (std::vector<int>{100}));
}

TEST(ParamsManagerSnapshots, NamedByTimeListedNewestFirstAndPrunedPerStation) {
    TempDir dir;
    const std::string name = SnapshotFileName();
    ASSERT_EQ(name.size(), std::string("snapshot-20261214-155230-123.dat").size()) << name;
    EXPECT_EQ(SnapshotFileName(3).substr(name.size() - 4), "-st03.dat");
    const auto touch = [&](const std::string& n) { std::ofstream(dir.path() / n) << "x"; };
    // The 23 names differ only in their seconds, 00 to 22, so the newest is known whatever order
    // the folder lists them in.
    for (int i = 0; i < 23; ++i) {
        char n[64];
        std::snprintf(n, sizeof n, "snapshot-20261214-1500%02d-000.dat", i);
        touch(n);
    }
    touch("snapshot-20261201-090000-000-st03.dat");
    touch("notes.txt");
    // Starts and ends like a snapshot but lacks the full time, so it is neither listed nor pruned;
    // the 24 listed are 23 plain files and one for station 3.
    touch("snapshot-2026.dat");
    auto list = ListSnapshots(dir.path());
    ASSERT_EQ(list.size(), 24u);
    EXPECT_EQ(list[0].path.filename(), "snapshot-20261214-150022-000.dat");
    // The time comes from the name, since the files themselves were written just now.
    EXPECT_EQ(list[0].time, "2026-12-14 15:00:22");
    // The limit of 20 is applied to the plain files and the station's separately. Of the 23 plain
    // ones 00, 01 and 02 go, leaving 03 as the oldest at index 19; the station's file stays
    // although it is older than all of them.
    PruneSnapshots(dir.path(), 20);
    list = ListSnapshots(dir.path());
    ASSERT_EQ(list.size(), 21u);  // 20 of the plain ones, the station's one
    EXPECT_EQ(list[19].path.filename(), "snapshot-20261214-150003-000.dat");
    EXPECT_EQ(list[20].path.filename(), "snapshot-20261201-090000-000-st03.dat");
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "notes.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "snapshot-2026.dat"));
    EXPECT_EQ(SnapshotDir("/opt/kelvara"), std::filesystem::path("/opt/kelvara/snapshots"));
}

TEST(ParamsManagerCsv, GroupsColumnsAndQuoting) {
    const CReadCfgFile cfg = TestConfig();
    const ParameterGroupValues drive = Values(3);
    ParameterGroupValues file = Values(-4);
    const std::string csv = ParameterCsv(cfg, &drive, &file);
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")),
              "group,number,name,drive value,file value,minimum,maximum,Unit,Default,,,");
    EXPECT_NE(csv.find("\r\nP0,P0-04,Inertia ratio,3,-4,0,50,rpm,four,five,\"six, with comma\","
                       "seven\r\n"),
              std::string::npos)
        << csv;
    EXPECT_NE(csv.find("\r\nP2,P2-00,Firmware option,3,-4,"), std::string::npos);
    // Without file values the column stays, empty, between 3 and -100, so later columns keep their
    // places.
    const std::string noFile = ParameterCsv(cfg, &drive, nullptr);
    EXPECT_NE(noFile.find("\r\nP1,P1-00,Gain,3,,-100,100,"), std::string::npos);
    // 1 header + 10 rows
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 11);
}

TEST(ParamsManagerSearch, NumberNameAndRemarksInAnyCase) {
    CReadCfgFile cfg = TestConfig();
    cfg.parameterTables[3].push_back(Row(u"W", u"", u"P3-00", u"电子齿轮分子"));
    cfg.parameterTables[3][0].columns[kParamRemark7] = u"仅在位置模式下有效。\r\n第二行 Encoder";
    cfg.parameterTables[4].push_back(Row(u"W", u"", u"P4-00", u"ＲＳ-485 Ｆｉｌｔｅｒ"));
    struct Case {
        const char16_t* query;
        std::vector<ParameterRef> found;
    };
    // Results come in group and row order. Blanks around a query are dropped, and a query with
    // nothing left finds no row rather than all of them. "rpm" is every row's unit, hence all
    // twelve: the ten of TestConfig and the two added here.
    const Case cases[] = {
        {u"p1-0", {{1, 0}, {1, 1}, {1, 2}, {1, 3}}},
        {u"  GAIN ", {{1, 0}, {1, 1}}},
        {u"齿轮", {{3, 0}}},
        {u"位置模式", {{3, 0}}},        // a remark's first line
        {u"encoder", {{3, 0}}},         // a remark's later line
        {u"filter", {{1, 2}, {4, 0}}},  // full-width letters too
        {u"rpm",
         {{0, 0},
          {0, 1},
          {0, 2},
          {0, 3},
          {0, 4},
          {1, 0},
          {1, 1},
          {1, 2},
          {1, 3},
          {2, 0},
          {3, 0},
          {4, 0}}},
        {u"", {}},
        {u"   ", {}},
        {u"nothing like this", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SearchParameters(cfg, c.query), c.found) << "case " << (&c - cases);
    }
}

TEST(ParamsManagerReport, IdentityDifferencesRemarkAndJournalEscaped) {
    CReadCfgFile cfg = TestConfig();
    // The angle brackets here, the "&" in the baseline name and the brackets in the remark must
    // come out escaped, or the page would read them as markup.
    cfg.parameterTables[1][2].columns[kParamName] = u"Filter <fast>";
    CommissioningReport r;
    r.date = "2026-12-14 17:30";
    r.identity = {{0, 0}, {0, 1}};
    r.drive = Values(4);
    r.drive[0][0] = 1204;
    r.baselineName = "line & axis.dat";
    r.differences = {{{1, 2}, 4, 9}};
    r.remark = u"调好了\n<ok>";
    // No old value is set, which the journal row shows as "?" ahead of the new value and the one
    // read back, both 4.
    JournalEntry e;
    e.time = "2026-12-14T17:20:00+00:00";
    e.reg = 102;
    e.paramNumber = "P1-02";
    e.newValue = 4;
    e.readBack = 4;
    e.accepted = true;
    e.action = "parameter page write selected";
    r.journal = {e};
    const std::string html = CommissioningReportHtml(cfg, r);
    for (const char* part :
         {"2026-12-14 17:30", "<td>P0-00</td><td>Model</td><td>1204</td>",
          "<td>P0-01</td><td>Software version</td><td>4</td>", "line &amp; axis.dat",
          "不同的参数 1 个", "<td>P1-02</td><td>Filter &lt;fast&gt;</td><td>4</td><td>9</td>",
          "调好了<br>&lt;ok&gt;", "<td>102</td><td>P1-02</td><td>?</td><td>4</td><td>4</td>"}) {
        EXPECT_NE(html.find(part), std::string::npos) << part << "\n" << html;
    }
    r.baselineName.clear();
    EXPECT_NE(CommissioningReportHtml(cfg, r).find("未选择基准文件"), std::string::npos);
}

}  // namespace

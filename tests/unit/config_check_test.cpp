// The configuration check and the JSON dump behind `kelvaractl config`.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text_util.h"
#include "config/cfg_check.h"
#include "config/cfg_json.h"
#include "config/show_screen_numbers.h"
#include "config_test_file.h"
#include "support/source_tree.h"

namespace {

// Section 0 defining every text the program uses, so only the lines under test
// give findings.
std::u16string FullTextSection() {
    // A text's number is its position in the section, so the entries must be written in rising
    // order from 0.
    std::u16string text = u"[<0>]\r\n";
    // The bound is inclusive and relies on back() being the highest number in the list. Numbers
    // the program skips are defined as well. With a last number of 10 this writes 11 entries,
    // which with header and end line makes 13 lines, the "+ 3" that kFirstBodyLine counts on.
    for (int i = 0; i <= kUsedShowScreenTexts.back(); ++i) {
        text += u"[t" + Utf8ToU16(std::to_string(i)) + u"]\r\n";
    }
    return text + u"#END\r\n";
}

// Writes title, full section 0 and body to a file, checks it and returns the findings as the user
// would read them. The fixed name "Define.cfg" keeps the expected strings independent of the
// file's real path.
std::vector<std::string> Findings(std::u16string_view body) {
    CfgTestFile file(u"; title\r\n" + FullTextSection() + std::u16string(body));
    const CfgCheckResult result = CheckConfigFile(file.path());
    // Without this an unreadable file could give an empty list and pass for a clean one.
    EXPECT_TRUE(result.readable);
    std::vector<std::string> out;
    for (const auto& f : result.findings) {
        out.push_back(FormatFinding("Define.cfg", f));
    }
    return out;
}

// Lines of the body start after the title line and the full section 0.
constexpr int kFirstBodyLine = 1 + kUsedShowScreenTexts.back() + 3 + 1;

// Body lines count from 0, so At(0) is the first line of the body. If the last text number were
// 10, kFirstBodyLine would be 15 and At(2) would begin with "Define.cfg:17: ".
std::string At(int bodyLine, const std::string& rest) {
    return "Define.cfg:" + std::to_string(kFirstBodyLine + bodyLine) + ": " + rest;
}

TEST(ConfigCheck, CleanFileHasNoFindings) {
    // Each part is valid but close to a fault: section 9 comes before the references %RM0% and
    // %RK1% that need it, a loose line stands between two sections, and the alarm's last column
    // runs over a line break before it closes.
    EXPECT_TRUE(Findings(CrLfLines({u"[<9>]", u"#RK1=[r]", u"#RM0=[m]", u"#END", u"comment",
                                    u"[<10>]", u"#0 [W][][][P0-00][a][%RM0%][0][1][][][][%RK1%]",
                                    u"#END", u"[<8>]", u"#[1][a][two", u"lines]", u"#END"}))
                    .empty());
}

TEST(ConfigCheck, ReportsEveryIneffectiveLine) {
    struct Case {
        const char* name;
        std::u16string body;
        std::vector<std::string> findings;
    };
    // The expected lists are complete, so a fault must not raise further findings. After the
    // byte-order mark the stray "#END" stays silent, and of the swallowed section 3 only the
    // header is named, not its record. Where a message quotes a second line, that number is
    // counted from kFirstBodyLine like those of At().
    const Case cases[] = {
        {"too few columns",
         CrLfLines({u"[<1>]", u"#[INT16S][2048][a][1]", u"#END"}),
         {At(1, "section 1: record dropped: too few columns")}},
        {"missing bracket",
         CrLfLines({u"[<15>]", u"#[INT16S][2048][a][][][", u"#END"}),
         {At(1, "section 15: record dropped: missing \"]\"")}},
        {"keyed entry without equals sign",
         CrLfLines({u"[<9>]", u"#RK1 [remark]", u"#END"}),
         {At(1, "section 9: keyed entry ignored: no \"=\"")}},
        {"section without end swallows a header",
         CrLfLines({u"[<2>]", u"#[400][DI1]", u"[<3>]", u"#[410][DO1]", u"#END"}),
         {At(2,
             "section 2: header [<3>] is read as part of this section (no \"#END\" before it)")}},
        {"header behind a byte-order mark",
         u"\uFEFF" + CrLfLines({u"[<1>]", u"#END"}),
         {At(0, "header [<1>] hidden behind a byte-order mark: ignored")}},
        {"header after blanks",
         CrLfLines({u"  [<1>]"}),
         {At(0, "header [<1>] preceded by blanks: ignored")}},
        {"reference before section 9",
         CrLfLines({u"[<10>]", u"#[W][][][P0-00][a][%RM0%][0][1][][][][]", u"#END"}),
         {At(1,
             "section 10: column 5: reference %RM0%: function description 0 not read yet "
             "(section 9 must come first)")}},
        {"reference that does not exist",
         CrLfLines({u"[<9>]", u"#RK1=[r]", u"#END", u"[<12>]",
                    u"#[W][][][P2-00][a][][0][1][][][][%RK2%]",
                    u"#[W][][][P2-01][a][][0][1][][][][%RK1]", u"#END"}),
         {At(4, "section 12: column 11: reference %RK2%: remark 2 does not exist"),
          At(5, "section 12: column 11: reference without closing \"%\" becomes empty")}},
        {"section twice",
         CrLfLines({u"[<4>]", u"#[0][a]", u"#END", u"[<4>]", u"#[0][b]", u"#END"}),
         {At(3, "section 4: section occurs again (first at line " + std::to_string(kFirstBodyLine) +
                    "): the earlier entries are discarded")}},
        {"alarm column takes in the end line",
         CrLfLines({u"[<8>]", u"#[1][a][open", u"#END", u"#END"}),
         {At(1, "section 8: record kept with an empty last column: \"#END\" at line " +
                    std::to_string(kFirstBodyLine + 2) +
                    " taken into the open column 2 (the "
                    "section goes on)")}},
        {"unclosed text entry",
         CrLfLines({u"[<9>]", u"#RM0=[open", u"#END"}),
         {At(1, "section 9: keyed entry dropped: its \"]\" never comes before the section ends")}},
    };
    // EXPECT keeps the loop going, so one run shows each case that differs, by its name.
    for (const auto& c : cases) {
        EXPECT_EQ(Findings(c.body), c.findings) << c.name;
    }
}

TEST(ConfigCheck, TableOverAHundredRowsReportsTheRest) {
    std::u16string body = u"[<13>]\r\n";
    for (int r = 0; r < 102; ++r) {
        body += u"#[W][][][P3][n][][0][1][][][][]\r\n";
    }
    body += u"#END\r\n";
    EXPECT_EQ(Findings(body),
              (std::vector<std::string>{
                  At(101, "section 13: row dropped: the table already has 100 rows"),
                  At(102, "section 13: row dropped: the table already has 100 rows")}));
}

TEST(ConfigCheck, LineNumbersFollowLineFeedsNotPieces) {
    // A 600-unit comment is two lines for the reader but one for an editor.
    const auto findings =
        Findings(std::u16string(600, u';') + u"\r\n" + CrLfLines({u"[<1>]", u"#[x]", u"#END"}));
    EXPECT_EQ(findings,
              (std::vector<std::string>{At(2, "section 1: record dropped: too few columns")}));
}

TEST(ConfigCheck, MissingShowScreenTextsAreNamed) {
    CfgTestFile file(CrLfLines({u"title", u"[<0>]", u"[only one]", u"#END"}));
    const CfgCheckResult result = CheckConfigFile(file.path());
    // The file defines only text 0, so each other used number gives one finding. This holds as
    // long as 0 is in the list. ASSERT, because the first finding is indexed next.
    ASSERT_EQ(result.findings.size(), kUsedShowScreenTexts.size() - 1);
    // A missing text has no place in the file, so the message carries no line number.
    EXPECT_EQ(FormatFinding("x.cfg", result.findings[0]),
              "x.cfg: section 0: Show Screen text 1 is used by the program but not defined (the "
              "file defines 1 texts)");
}

TEST(ConfigCheck, UnreadableFile) {
    TempDir dir;
    // The readable flag, not the list of findings, tells a file that cannot be opened from one
    // without faults.
    EXPECT_FALSE(CheckConfigFile(dir.path() / "missing.cfg").readable);
    EXPECT_FALSE(CheckConfigFile(dir.path()).readable);  // a folder opens but cannot be read
}

TEST(ConfigCheck, DemoConfigurationIsClean) {
    const auto path = SourceDir() / "data" / "Language" / "Define.cfg";
    const CfgCheckResult result = CheckConfigFile(path);
    ASSERT_TRUE(result.readable) << path;
    // Each finding becomes a failure of its own, so one run lists all that has to be corrected in
    // the data file.
    for (const auto& f : result.findings) {
        ADD_FAILURE() << FormatFinding("Define.cfg", f);
    }
}

TEST(ConfigCheck, ReadsTheListsAsTheProgramDoes) {
    // The check reuses the reader: a file full of faults gives the same lists
    // with and without the findings being collected.
    CfgTestFile file(
        CrLfLines({u"\uFEFF[<1>]", u"[<0>]", u"[a", u"[<1>]", u"b]", u"]", u"[c", u"#END",
                   u"[<10>]", u"#[W][][][P0-00][a][%RK1%][0][1][][][][]", u"#[x]", u"#END",
                   u"[<8>]", u"#[1][open", u"#END", u"#[2][b][c]", u"[<9>]", u"#RK1=[r]"}));
    CReadCfgFile plain;
    plain.ReadConfigFile(file.path());
    const CfgCheckResult checked = CheckConfigFile(file.path());
    // Makes sure the faults were noticed at all; otherwise the comparison below would show nothing
    // about collecting them.
    EXPECT_FALSE(checked.findings.empty());
    // The dump stands in for comparing the lists one by one, so a difference counts only if
    // ConfigToJson writes it.
    EXPECT_EQ(ConfigToJson(checked.cfg), ConfigToJson(plain));
}

TEST(ConfigJson, EscapesTextForValidUtf8) {
    const std::pair<std::u16string, std::string> cases[] = {
        {u"plain", "\"plain\""},
        {u"a\r\nb", "\"a\\r\\nb\""},
        {u"q\"b\\", "\"q\\\"b\\\\\""},
        {u"\x01\f\x1A", "\"\\u0001\\u000C\\u001A\""},
        {u"通讯", "\"通讯\""},
        {u"\U0001F600", "\"\xF0\x9F\x98\x80\""},
        {std::u16string(1, char16_t(0xD800)) + u"x", "\"\\uD800x\""},
        {u"x" + std::u16string(1, char16_t(0xDC00)), "\"x\\uDC00\""},
        {std::u16string{char16_t(0xDC00), char16_t(0xD800)}, "\"\\uDC00\\uD800\""},
    };
    for (const auto& [text, json] : cases) {
        EXPECT_EQ(JsonString(text), json);
    }
}

TEST(ConfigJson, DumpsEveryListInOrder) {
    const auto cfg = ReadCfgLines({u"[<0>]", u"[a", u"b]", u"#END", u"[<11>]",
                                   u"#[W][1][2][P1-00][n][5][0][9][8][9][10][11]", u"#END",
                                   u"[<4>]", u"#[0][无", u"#END"});
    const std::string json = ConfigToJson(cfg);
    const char* keys[] = {"showScreenTexts", "parameterRemarks", "functionDescriptions",
                          "parameterTables", "servoStates",      "waveformVariables",
                          "alarms",          "ioInputChecks",    "ioOutputChecks",
                          "inAllocations",   "outAllocations",   "inValues",
                          "outValues",       "jogParameters",    "ecamAddresses"};
    std::size_t last = 0;
    // Each search starts from the beginning, so a key written too early is found and fails the
    // order check instead of being reported as absent. The colon in the pattern keeps a value with
    // the same text from matching.
    for (const char* key : keys) {
        const std::size_t at = json.find("\"" + std::string(key) + "\": ");
        ASSERT_NE(at, std::string::npos) << key;
        // For the first key this asks only that something, the opening brace, stands before it.
        EXPECT_GT(at, last) << key;
        last = at;
    }
    // An entry that runs over two lines keeps its line break, escaped in the dump.
    EXPECT_NE(json.find("\"showScreenTexts\": [\"a\\r\\nb\"]"), std::string::npos);
    // The row of section 11 belongs in the second of five tables. The other four must still appear
    // as empty lists, or a table's position would no longer tell which one it is.
    EXPECT_NE(json.find("\"parameterTables\": [\n  [],\n  [\n    [\"W\", \"1\", \"2\", "
                        "\"P1-00\", \"n\", \"5\", \"0\", \"9\", \"8\", \"9\", \"10\", \"11\"]\n  ],"
                        "\n  [],\n  [],\n  []\n  ]"),
              std::string::npos)
        << json;
    // The second column of this record is never closed; the record stays, with an empty string in
    // that place.
    EXPECT_NE(json.find("\"inValues\": [\n    [\"0\", \"\"]\n  ]"), std::string::npos) << json;
}

}  // namespace

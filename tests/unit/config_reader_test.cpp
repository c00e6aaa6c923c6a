// The section structure and entry syntaxes of Define.cfg as the reader applies them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text_util.h"
#include "config/read_cfg_file.h"
#include "config_test_file.h"

namespace {

using Texts = std::vector<std::u16string>;

// A complete record for section 1. Tests count it in servoStates to see whether the header above
// it was recognised.
constexpr char16_t kState[] = u"#0 [INT16S][2048][Speed][1][rpm]";

TEST(ConfigReader, RecognisesOnlyExactHeaders) {
    struct Case {
        std::u16string header;
        std::size_t states;
    };
    // A header has to start its line and read exactly [<n>]; what follows it is ignored. There is
    // no section 18, and a leading zero, an inner blank or anything in front of the bracket keeps
    // the line from being a header.
    const Case cases[] = {
        {u"[<1>]", 1},       {u"[<1>] trailing text", 1},
        {u"[<18>]", 0},      {u"[<010>]", 0},
        {u" [<1>]", 0},      {u"[< 1>]", 0},
        {u"\uFEFF[<1>]", 0}, {u"[<1>", 0},
        {u"#[<1>]", 0},
    };
    for (const auto& c : cases) {
        const auto cfg = ReadCfgLines({u"title", c.header, kState, u"#END"});
        EXPECT_EQ(cfg.servoStates.size(), c.states) << U16ToUtf8(c.header);
    }
    // Two-digit headers reach every table.
    const auto cfg = ReadCfgLines({u"[<14>]", u"#[W][][][P4-00][n][][0][1][][][][]", u"#END",
                                   u"[<17>]", u"#[320][][78]", u"#END"});
    EXPECT_EQ(cfg.parameterTables[4].size(), 1u);
    EXPECT_EQ(cfg.ecamAddresses.size(), 1u);
}

TEST(ConfigReader, ByteOrderMarkHidesAHeaderOnTheFirstLineOnly) {
    auto hidden = ReadCfgText(u"\uFEFF" + CrLfLines({u"[<1>]", kState, u"#END"}));
    EXPECT_TRUE(hidden.servoStates.empty());
    // With a title line in front the mark falls on text that is skipped anyway, and the header
    // stays intact.
    auto found = ReadCfgText(u"\uFEFF" + CrLfLines({u"; Define.cfg", u"[<1>]", kState, u"#END"}));
    EXPECT_EQ(found.servoStates.size(), 1u);
}

TEST(ConfigReader, LfOnlyAndCrLfReadTheSame) {
    const auto crlf = ReadCfgText(u"[<0>]\r\n[a]\r\n[b\r\nc]\r\n#END\r\n");
    const auto lf = ReadCfgText(u"[<0>]\n[a]\n[b\nc]\n#END\n");
    EXPECT_EQ(crlf.showScreenTexts, lf.showScreenTexts);
    // The lines of a text are joined with CR LF whatever line ends the file uses, which is why
    // both files give the same list.
    EXPECT_EQ(lf.showScreenTexts, (Texts{u"a", u"b\r\nc"}));
    // A lone CR inside a line disappears.
    EXPECT_EQ(ReadCfgText(u"[<0>]\n[a\rb]\n#END\n").showScreenTexts, (Texts{u"ab"}));
}

TEST(ConfigReader, SectionWithoutEndSwallowsLaterSections) {
    // A record section ignores lines not beginning with "#": the header of
    // section 2 is a comment, its record is read with section 1's syntax.
    const auto records = ReadCfgLines({u"[<1>]", kState, u"[<2>]", u"#[100][x]", u"#END"});
    EXPECT_EQ(records.servoStates.size(), 1u);
    EXPECT_TRUE(records.inAllocations.empty());
    // A text section takes a later header as one of its texts.
    const auto texts = ReadCfgLines({u"[<0>]", u"[a]", u"[<1>]", kState});
    // A text runs from the first "[" to the last "]" of its line, so the record comes in as one
    // text with its inner brackets. The end of the file closes the section without losing the
    // texts already read.
    EXPECT_EQ(texts.showScreenTexts, (Texts{u"a", u"<1>", u"INT16S][2048][Speed][1][rpm"}));
    EXPECT_TRUE(texts.servoStates.empty());
}

TEST(ConfigReader, RepeatedSectionKeepsOnlyItsLastOccurrence) {
    // A header met again empties the section's lists before reading on, so new entries replace the
    // old ones instead of joining them.
    const auto cfg =
        ReadCfgLines({u"[<0>]", u"[a]", u"[b]", u"#END", u"[<9>]", u"#RK1=[r1]", u"#RM0=[m0]",
                      u"#END", u"[<0>]", u"[c]", u"#END", u"[<9>]", u"#RM0=[m1]", u"#END"});
    EXPECT_EQ(cfg.showScreenTexts, (Texts{u"c"}));
    // Section 9 empties both of its lists.
    EXPECT_TRUE(cfg.parameterRemarks.empty());
    EXPECT_EQ(cfg.functionDescriptions, (Texts{u"m1"}));
}

TEST(ConfigReader, EndLineEndsASectionByItsFirstFourUnits) {
    const auto cfg = ReadCfgLines({u"[<0>]", u"[a]", u"#END of texts", u"[b]"});
    EXPECT_EQ(cfg.showScreenTexts, (Texts{u"a"}));
    // A leading blank or a lower-case letter breaks the match, and both lines then pass as
    // comments because they have no brackets.
    const auto notEnd = ReadCfgLines({u"[<0>]", u"[a]", u" #END", u"#ENd", u"[b]", u"#END"});
    EXPECT_EQ(notEnd.showScreenTexts, (Texts{u"a", u"b"}));
}

TEST(ConfigReader, TextEntries) {
    struct Case {
        const char* name;
        std::initializer_list<std::u16string_view> body;
        Texts texts;
    };
    // An index behind the bracket is not used; entries are listed in file order. A text without
    // "]" on its line takes in further lines up to the one that has it. A stray "]" ends the next
    // entry that is left open on its line, and that entry is lost, while one closed on its own
    // line, such as [x], is unaffected.
    const Case cases[] = {
        {"comment lines and index after the bracket",
         {u"no brackets", u"[Parameters]7", u"[x]0"},
         {u"Parameters", u"x"}},
        {"three lines", {u"[one", u"two", u"three]2"}, {u"one\r\ntwo\r\nthree"}},
        {"two brackets on a line are one entry", {u"[a] and [b]"}, {u"a] and [b"}},
        {"text before the bracket", {u"12 = [x]"}, {u"x"}},
        {"empty entry", {u"[]"}, {u""}},
        {"lines start with anything", {u"#[hash]", u"  [blank]"}, {u"hash", u"blank"}},
        {"a stray ] makes the next [ line close at once",
         {u"stray ]", u"[open without close", u"continued]", u"[next]"},
         {u"next"}},
        {"a stray ] before the entry on its own line", {u"]", u"[x]"}, {u"x"}},
        {"unclosed entry is lost at the end", {u"[a]", u"[b"}, {u"a"}},
    };
    for (const auto& c : cases) {
        std::u16string text = u"[<0>]\r\n";
        for (auto line : c.body) {
            text += line;
            text += u"\r\n";
        }
        text += u"#END\r\n";
        EXPECT_EQ(ReadCfgText(text).showScreenTexts, c.texts) << c.name;
    }
}

TEST(ConfigReader, KeyedEntries) {
    const auto cfg =
        ReadCfgLines({u"[<9>]", u"comment [not an entry]", u"#RK1=[first remark]",
                      u"#RK2 [no equals sign]", u"#RM0=[desc", u"#RK9=[inside]", u"end]", u"#RK=",
                      u"[second", u"remark]", u"#RM1=[d1]x", u"#END"});
    // File order decides the position, not the number: "#RK=" without one becomes the second
    // remark, and its text opens on a later line. "#RK9" stands inside the open #RM0 entry, so it
    // starts nothing, and its "]" closes that entry, which leaves "end]" as a comment.
    EXPECT_EQ(cfg.parameterRemarks, (Texts{u"first remark", u"second\r\nremark"}));
    EXPECT_EQ(cfg.functionDescriptions, (Texts{u"desc\r\n#RK9=[inside", u"d1"}));
}

// Copies the column arrays out of the records so that a whole list can be compared in one step. N
// must be the record's own column count, otherwise push_back does not compile.
template <std::size_t N>
std::vector<std::array<std::u16string, N>> Columns(const auto& list) {
    std::vector<std::array<std::u16string, N>> out;
    for (const auto& r : list) {
        out.push_back(r.columns);
    }
    return out;
}

TEST(ConfigReader, RecordLines) {
    using Row = std::array<std::u16string, 5>;
    const auto cfg = ReadCfgLines({
        u"[<1>]",
        u"[INT16S][1][comment][line][x]",       // no "#": comment
        u"#0 [INT16S][2048][Speed][1][rpm]",    // plain
        u"#1 [INT32S][2049][Pos][0.5]",         // one column too few
        u"#2 [UINT32S][2051][A][1][u][extra]",  // extra text ignored
        u"#3 [A] x ][B][C][D][E]",              // "]" of col 1 before its "[": empty
        u"#4 [A][B][C][D][E",                   // strict: missing last "]"
        u"#5[a]b[c]d[e]f[g]h[i]j",              // text outside brackets ignored
        u"#END",
    });
    // Four of the seven lines survive. In #3 the search after [A] meets a "]" before the next "[",
    // so column 1 is empty; reading goes on behind that "]", B to D fill columns 2 to 4, and E is
    // left over.
    EXPECT_EQ(Columns<5>(cfg.servoStates),
              (std::vector<Row>{{u"INT16S", u"2048", u"Speed", u"1", u"rpm"},
                                {u"UINT32S", u"2051", u"A", u"1", u"u"},
                                {u"A", u"", u"B", u"C", u"D"},
                                {u"a", u"c", u"e", u"g", u"i"}}));
}

TEST(ConfigReader, LenientSectionsKeepARecordWithoutItsLastBracket) {
    using Row = std::array<std::u16string, 3>;
    // Both sections must act alike. Record 2 opens its last column without closing it and is kept
    // with that column empty. Record 3 leaves its second column open and record 4 has just one, so
    // both are dropped.
    for (int section : {6, 7}) {
        std::u16string text = u"[<" + std::u16string(1, static_cast<char16_t>(u'0' + section)) +
                              u">]\r\n#[1][x][1]\r\n#[2][x][1\r\n#[3][x\r\n#[4]\r\n#END\r\n";
        const auto cfg = ReadCfgText(text);
        const auto rows =
            section == 6 ? Columns<3>(cfg.ioInputChecks) : Columns<3>(cfg.ioOutputChecks);
        EXPECT_EQ(rows, (std::vector<Row>{{u"1", u"x", u"1"}, {u"2", u"x", u""}})) << section;
    }
    const auto cfg =
        ReadCfgLines({u"[<2>]", u"#[210", u"#[211][", u"#END", u"[<4>]", u"#[0][无", u"#END",
                      u"[<16>]", u"#[0][][-500][500", u"#END", u"[<17>]", u"#[320][][78", u"#END"});
    // Opening the last column is enough to keep the record: "#[211][" stays, while "#[210" never
    // reaches its second column.
    EXPECT_EQ(Columns<2>(cfg.inAllocations),
              (std::vector<std::array<std::u16string, 2>>{{u"211", u""}}));
    EXPECT_EQ(cfg.inValues.size(), 1u);
    EXPECT_EQ(cfg.jogParameters.size(), 1u);
    EXPECT_EQ(cfg.ecamAddresses.size(), 1u);
    // The waveform section is strict.
    EXPECT_TRUE(
        ReadCfgLines({u"[<15>]", u"#[INT16S][4200][n][][][", u"#END"}).waveformVariables.empty());
}

TEST(ConfigReader, AlarmColumnsSpanLines) {
    using Row = std::array<std::u16string, 3>;
    const auto cfg = ReadCfgLines({
        u"[<8>]",
        u"#0 [1][Overcurrent][first line",
        u"#second line",
        u"third line]",
        u"#1 [2][Over",
        u"voltage]  [text] tail",
        u"#2 [3][single][line]",
        u"#END",
    });
    // Inside an open column "#second line" is text and no new record. A column that spans lines
    // gets a CR LF after each of them, the last one too; a column closed on its own line gets
    // none. After "voltage]" the next column is read from the rest of the same line.
    EXPECT_EQ(
        Columns<3>(cfg.alarms),
        (std::vector<Row>{{u"1", u"Overcurrent", u"first line\r\n#second line\r\nthird line\r\n"},
                          {u"2", u"Over\r\nvoltage\r\n", u"text"},
                          {u"3", u"single", u"line"}}));
}

TEST(ConfigReader, AlarmColumnOpenAtEndLine) {
    using Row = std::array<std::u16string, 3>;
    // An open third column takes in "#END": the record is kept with that column
    // empty and the section goes on up to the next "#END".
    const auto third = ReadCfgLines(
        {u"[<8>]", u"#[1][a][unclosed", u"#END", u"#[2][b][c]", u"#END", u"#[3][not read][x]"});
    // Record 2 shows that the section went on past the first #END, and the absence of record 3
    // that the second one ended it.
    EXPECT_EQ(Columns<3>(third.alarms), (std::vector<Row>{{u"1", u"a", u""}, {u"2", u"b", u"c"}}));
    // An open second column drops its record.
    const auto second = ReadCfgLines({u"[<8>]", u"#[1][unclosed", u"#END", u"#[2][b][c]", u"#END"});
    EXPECT_EQ(Columns<3>(second.alarms), (std::vector<Row>{{u"2", u"b", u"c"}}));
    // The end of the file in an open third column keeps the record.
    const auto eof = ReadCfgLines({u"[<8>]", u"#[1][a][open", u"more"});
    EXPECT_EQ(Columns<3>(eof.alarms), (std::vector<Row>{{u"1", u"a", u""}}));
}

TEST(ConfigReader, ParameterTableReferences) {
    const auto cfg = ReadCfgLines({
        u"[<9>]",
        u"#RK1=[remark one]",
        u"#RK2=[remark two]",
        u"#RM0=[desc zero]",
        u"#END",
        u"[<10>]",
        u"#0 [W][x][x][P0-00][A][%RM0%][0][10][%RK1%][%RK3%][%RK7][%RM5%]",
        u"#1 [R][x][x][P0-01][B][%RK2%tail][-100][100][%X][%RK02%][%RM%][%RK]",
        u"#2 [W][x][x][P0-02][C]",
        u"#3 [W][x][x][P0-03][D][][0][1][][][][]",
        u"#END",
    });
    // Three of the four lines count, as #2 has five columns instead of twelve. The assertion stops
    // the test before missing rows are indexed.
    ASSERT_EQ(cfg.parameterTables[0].size(), 3u);
    const auto& r0 = cfg.parameterTables[0][0].columns;
    // The prefix picks the list, not the column: RM means the descriptions, counted from 0, RK the
    // remarks, counted from 1. Two remarks exist, so %RK3% gives the range text, while %RK7
    // without its closing "%" leaves the column empty.
    EXPECT_EQ(r0[5], u"desc zero");
    EXPECT_EQ(r0[8], u"remark one");
    EXPECT_EQ(r0[9], u"!Out of Parameter Remark range ERROR!");
    EXPECT_EQ(r0[10], u"");
    EXPECT_EQ(r0[11], u"!Out of Parameter Function Description range ERROR!");
    const auto& r1 = cfg.parameterTables[0][1].columns;
    // Text behind a closing "%" is dropped, and the leading zero in %RK02% changes nothing. %X is
    // no reference and stays as written.
    EXPECT_EQ(r1[5], u"remark two");
    EXPECT_EQ(r1[8], u"%X");
    EXPECT_EQ(r1[9], u"remark two");
    EXPECT_EQ(r1[10], u"desc zero");  // no number reads as 0
    EXPECT_EQ(r1[11], u"");
    // The dropped line gives its row number to the next complete one.
    EXPECT_EQ(cfg.parameterTables[0][2].columns[3], u"P0-03");
}

TEST(ConfigReader, ReferencesBeforeSectionNineReadAsErrors) {
    const auto cfg = ReadCfgLines({u"[<10>]", u"#[W][][][P0-00][A][%RM0%][0][1][%RK1%][][][]",
                                   u"#END", u"[<9>]", u"#RK1=[r]", u"#RM0=[m]", u"#END"});
    ASSERT_EQ(cfg.parameterTables[0].size(), 1u);
    // References are resolved while the record is read. Both lists are still empty then, so the
    // empty-list text is stored, and the later section 9 does not replace it.
    EXPECT_EQ(cfg.parameterTables[0][0].columns[8], u"!CFG file Parameter Remark ERROR!");
    EXPECT_EQ(cfg.parameterTables[0][0].columns[5],
              u"!CFG file Parameter Function Description ERROR!");
}

TEST(ConfigReader, TableKeepsItsFirstHundredRows) {
    std::u16string text = u"[<11>]\r\n";
    for (int r = 0; r < 105; ++r) {
        const std::string number = std::to_string(r);
        text += u"#[W][][][P1-" + std::u16string(number.begin(), number.end()) +
                u"][n][][0][1][][][][]\r\n";
    }
    text += u"#END\r\n[<12>]\r\n#[W][][][P2-00][n][][0][1][][][][]\r\n#END\r\n";
    const auto cfg = ReadCfgText(text);
    // Rows 0 to 104 were offered, so P1-99 is the last one kept. The five surplus rows are skipped
    // up to #END, and section 12 fills a table with a limit of its own.
    ASSERT_EQ(cfg.parameterTables[1].size(), 100u);
    EXPECT_EQ(cfg.parameterTables[1].back().columns[3], u"P1-99");
    ASSERT_EQ(cfg.parameterTables[2].size(), 1u);
    EXPECT_EQ(cfg.parameterTables[2][0].columns[3], u"P2-00");
}

TEST(ConfigReader, UnopenableFileLeavesTheListsAsTheyAre) {
    CReadCfgFile cfg;
    cfg.showScreenTexts = {u"kept"};
    TempDir dir;
    // The failed open must come before any list is emptied, so earlier contents stay. The call
    // with a second argument also returns false for such a file.
    cfg.ReadConfigFile(dir.path() / "missing.cfg");
    EXPECT_EQ(cfg.showScreenTexts, (Texts{u"kept"}));
    EXPECT_FALSE(cfg.ReadConfigFile(dir.path() / "missing.cfg", nullptr));
}

TEST(ConfigReader, LongLinesAreReadInPiecesOf512Units) {
    // The header stands at unit 512 of a long comment line, so it starts a line.
    const auto cfg = ReadCfgText(std::u16string(512, u';') + u"[<0>]\r\n[a]\r\n#END\r\n");
    // Without the cut the whole first line would be a comment, [a] would lie outside any section
    // and the list would stay empty.
    EXPECT_EQ(cfg.showScreenTexts, (Texts{u"a"}));
}

}  // namespace

// The lookup contract: fixed texts for an empty list and an index out of range,
// an empty text for a column the lookup does not serve; and the conversions.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <set>
#include <string>

#include "base/text_util.h"
#include "config/read_cfg_file.h"
#include "config_test_file.h"

namespace {

// Every list filled with two rows whose columns read "r<row>c<column>".
const CReadCfgFile& TwoRowConfig() {
    // Built once and shared, as the tests only read it. Section 1 holds the servo states, 2 to 5
    // the allocations and values, 6 and 7 the input and output checks, 8 the alarms, 10 to 14 the
    // parameter tables, 15 to 17 waveform, jog and ecam. Each record needs its full set of
    // columns: one too few would drop the row and shift the row numbers the tests rely on.
    static const CReadCfgFile cfg = ReadCfgLines({
        u"[<0>]",
        u"[r0]",
        u"[r1]",
        u"#END",
        u"[<9>]",
        u"#RK1=[r0]",
        u"#RK2=[r1]",
        u"#RM0=[r0]",
        u"#RM1=[r1]",
        u"#END",
        u"[<1>]",
        u"#[r0c0][r0c1][r0c2][r0c3][r0c4]",
        u"#[r1c0][r1c1][r1c2][r1c3][r1c4]",
        u"#END",
        u"[<2>]",
        u"#[r0c0][r0c1]",
        u"#[r1c0][r1c1]",
        u"#END",
        u"[<3>]",
        u"#[r0c0][r0c1]",
        u"#[r1c0][r1c1]",
        u"#END",
        u"[<4>]",
        u"#[r0c0][r0c1]",
        u"#[r1c0][r1c1]",
        u"#END",
        u"[<5>]",
        u"#[r0c0][r0c1]",
        u"#[r1c0][r1c1]",
        u"#END",
        u"[<6>]",
        u"#[r0c0][r0c1][r0c2]",
        u"#[r1c0][r1c1][r1c2]",
        u"#END",
        u"[<7>]",
        u"#[r0c0][r0c1][r0c2]",
        u"#[r1c0][r1c1][r1c2]",
        u"#END",
        u"[<8>]",
        u"#[r0c0][r0c1][r0c2]",
        u"#[r1c0][r1c1][r1c2]",
        u"#END",
        u"[<10>]",
        u"#[r0c0][r0c1][r0c2][r0c3][r0c4][r0c5][r0c6][r0c7][r0c8][r0c9][r0c10][r0c11]",
        u"#[r1c0][r1c1][r1c2][r1c3][r1c4][r1c5][r1c6][r1c7][r1c8][r1c9][r1c10][r1c11]",
        u"#END",
        u"[<11>]",
        u"#[r0c0][r0c1][r0c2][r0c3][r0c4][r0c5][r0c6][r0c7][r0c8][r0c9][r0c10][r0c11]",
        u"#[r1c0][r1c1][r1c2][r1c3][r1c4][r1c5][r1c6][r1c7][r1c8][r1c9][r1c10][r1c11]",
        u"#END",
        u"[<12>]",
        u"#[r0c0][r0c1][r0c2][r0c3][r0c4][r0c5][r0c6][r0c7][r0c8][r0c9][r0c10][r0c11]",
        u"#[r1c0][r1c1][r1c2][r1c3][r1c4][r1c5][r1c6][r1c7][r1c8][r1c9][r1c10][r1c11]",
        u"#END",
        u"[<13>]",
        u"#[r0c0][r0c1][r0c2][r0c3][r0c4][r0c5][r0c6][r0c7][r0c8][r0c9][r0c10][r0c11]",
        u"#[r1c0][r1c1][r1c2][r1c3][r1c4][r1c5][r1c6][r1c7][r1c8][r1c9][r1c10][r1c11]",
        u"#END",
        u"[<14>]",
        u"#[r0c0][r0c1][r0c2][r0c3][r0c4][r0c5][r0c6][r0c7][r0c8][r0c9][r0c10][r0c11]",
        u"#[r1c0][r1c1][r1c2][r1c3][r1c4][r1c5][r1c6][r1c7][r1c8][r1c9][r1c10][r1c11]",
        u"#END",
        u"[<15>]",
        u"#[r0c0][r0c1][r0c2][r0c3][r0c4][r0c5]",
        u"#[r1c0][r1c1][r1c2][r1c3][r1c4][r1c5]",
        u"#END",
        u"[<16>]",
        u"#[r0c0][r0c1][r0c2][r0c3]",
        u"#[r1c0][r1c1][r1c2][r1c3]",
        u"#END",
        u"[<17>]",
        u"#[r0c0][r0c1][r0c2]",
        u"#[r1c0][r1c1][r1c2]",
        u"#END",
    });
    return cfg;
}

using RowLookup = std::function<std::u16string(const CReadCfgFile&, int row, int column)>;

// One lookup and what it must answer. A column count of 1 marks a lookup without a column
// argument; its served set then holds the one column the answer comes from.
struct LookupCase {
    const char* name;
    RowLookup lookup;
    int columns;           // columns the record has
    std::set<int> served;  // columns the lookup answers
    const char16_t* emptyText;
    const char16_t* rangeText;
};

// Gives the text TwoRowConfig stores at a position, so a lookup that mixes up rows or columns
// cannot match: row 1, column 11 is "r1c11".
std::u16string Cell(int row, int column) {
    return Utf8ToU16("r" + std::to_string(row) + "c" + std::to_string(column));
}

// Builds the table on first use and returns the same one afterwards. Where the served set is
// smaller than the record, the lookup must hide the rest: a waveform record has six columns, but
// 3, 4 and 5 read as empty.
const std::vector<LookupCase>& RecordLookups() {
    static const std::vector<LookupCase> cases = [] {
        std::vector<LookupCase> v = {
            {"servo state",
             [](auto& c, int r, int k) { return c.GetServoStateField(r, k); },
             5,
             {0, 1, 2, 3, 4},
             u"!CFG file servo state parameter ERROR!",
             u"!Out of servo state parameter range ERROR!"},
            {"alarm",
             [](auto& c, int r, int k) { return c.GetAlarmField(r, k); },
             3,
             {0, 1, 2},
             u"!CFG file alarm information ERROR!",
             u"!Out of alarm information range ERROR!"},
            {"waveform",
             [](auto& c, int r, int k) { return c.GetWaveformField(r, k); },
             6,
             {0, 1, 2},
             u"!CFG file waveform monitoring ERROR!",
             u"!Out of waveform monitoring parameter range ERROR!"},
            {"io input",
             [](auto& c, int r, int k) { return c.GetIOInputCheckField(r, k); },
             3,
             {0, 2},
             u"!CFG file IOInput ERROR!",
             u"!Out of IOInput range ERROR!"},
            {"io output",
             [](auto& c, int r, int k) { return c.GetIOOutputCheckField(r, k); },
             3,
             {0, 2},
             u"!CFG file IOOutput ERROR!",
             u"!Out of IOOutput range ERROR!"},
            {"in allocation",
             [](auto& c, int r, int) { return c.GetInAllocation(r); },
             1,
             {0},
             u"!CFG file InAllocation ERROR!",
             u"!Out of InAllocation range ERROR!"},
            {"out allocation",
             [](auto& c, int r, int) { return c.GetOutAllocation(r); },
             1,
             {0},
             u"!CFG file OutAllocation ERROR!",
             u"!Out of OutAllocation range ERROR!"},
            // The value lookups answer with the second column.
            {"in value",
             [](auto& c, int r, int) { return c.GetInValue(r); },
             1,
             {1},
             u"!CFG file InValue ERROR!",
             u"!Out of InValue range ERROR!"},
            {"out value",
             [](auto& c, int r, int) { return c.GetOutValue(r); },
             1,
             {1},
             u"!CFG file OutValue ERROR!",
             u"!Out of OutValue range ERROR!"},
            {"jog",
             [](auto& c, int r, int k) { return c.GetJogField(r, k); },
             4,
             {0, 2, 3},
             u"!CFG file JOGMODE ERROR!",
             u"!Out of JOGMODE range ERROR!"},
        };
        for (int g = 0; g < 5; ++g) {
            // g is captured by value because the lambda outlives this pass of the loop. Columns 1
            // and 2 are not in the served set, so their stored text must not come out.
            v.push_back({"parameter table",
                         [g](auto& c, int r, int k) { return c.GetParameterField(g, r, k); },
                         12,
                         {0, 3, 4, 5, 6, 7, 8, 9, 10, 11},
                         u"!CFG file parameter table ERROR!",
                         u"!Out of parameter table range ERROR!"});
        }
        return v;
    }();
    return cases;
}

// The rules are checked in their order of precedence: an empty list answers with its own text,
// then a row out of range with the range text, and after that the column matters. The first two
// hold even for a column that is not served.
TEST(ConfigLookup, RecordLookupsFollowTheContract) {
    const CReadCfgFile empty;
    const CReadCfgFile& full = TwoRowConfig();
    for (const auto& c : RecordLookups()) {
        const bool singleColumn = c.columns == 1;
        // These cover served and hidden columns, the last parameter column 11, the first one past
        // it and a negative one.
        for (int k : {0, 1, 2, 3, 11, 12, -1}) {
            // A lookup without a column argument ignores k, so its served column is used to build
            // the expected cell: "in value" for row 0 must give "r0c1".
            const int column = singleColumn ? *c.served.begin() : k;
            EXPECT_EQ(c.lookup(empty, 0, column), c.emptyText) << c.name;
            // With two rows, 2 is the first index past the end, where a bound that is off by one
            // would show.
            EXPECT_EQ(c.lookup(full, 2, column), c.rangeText) << c.name;
            EXPECT_EQ(c.lookup(full, -1, column), c.rangeText) << c.name;
            EXPECT_EQ(c.lookup(full, INT_MIN, column), c.rangeText) << c.name;
            for (int row : {0, 1}) {
                // A column that is not served gives an empty text, not an error: "io input" with
                // column 1 answers with nothing although the file has "r0c1" there.
                const std::u16string want = c.served.count(column) ? Cell(row, column) : u"";
                EXPECT_EQ(c.lookup(full, row, column), want) << c.name << " col " << column;
            }
        }
    }
}

TEST(ConfigLookup, ParameterGroupOutsideTheFiveIsAnEmptyTable) {
    const CReadCfgFile& full = TwoRowConfig();
    // Groups run from 0 to 4. Any other counts as a table without rows, so the empty-list text
    // comes back and not the range text, even though the five real tables are filled.
    EXPECT_EQ(full.GetParameterField(5, 0, 0), u"!CFG file parameter table ERROR!");
    EXPECT_EQ(full.GetParameterField(-1, 0, 0), u"!CFG file parameter table ERROR!");
}

TEST(ConfigLookup, EcamAnswersFromTheFirstRecord) {
    const CReadCfgFile empty;
    const CReadCfgFile& full = TwoRowConfig();
    for (int k : {0, 1, 2, 3}) {
        EXPECT_EQ(empty.GetEcamField(k), u"!CFG file ECAMAddr ERROR!");
    }
    // This lookup takes no row, and the second record must not show up. Column 1 is stored but not
    // served, and 3 lies past the record.
    EXPECT_EQ(full.GetEcamField(0), u"r0c0");
    EXPECT_EQ(full.GetEcamField(1), u"");
    EXPECT_EQ(full.GetEcamField(2), u"r0c2");
    EXPECT_EQ(full.GetEcamField(3), u"");
}

TEST(ConfigLookup, TextLookups) {
    const CReadCfgFile empty;
    const CReadCfgFile& full = TwoRowConfig();
    struct Case {
        std::function<std::u16string(const CReadCfgFile&, int)> lookup;
        // Index of the first entry: remarks count from 1, as in #RK1, the two other lists from 0.
        int first;
        const char16_t* emptyText;
        const char16_t* rangeText;
    };
    const Case cases[] = {
        {[](auto& c, int i) { return c.GetShowScreenText(i); }, 0, u"!CFG file Show Screen ERROR!",
         u"!Out of Show Screen range ERROR!"},
        {[](auto& c, int i) { return c.GetParameterRemark(i); }, 1,
         u"!CFG file Parameter Remark ERROR!", u"!Out of Parameter Remark range ERROR!"},
        {[](auto& c, int i) { return c.GetFunctionDescription(i); }, 0,
         u"!CFG file Parameter Function Description ERROR!",
         u"!Out of Parameter Function Description range ERROR!"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.lookup(empty, c.first), c.emptyText);
        EXPECT_EQ(c.lookup(full, c.first), u"r0");
        EXPECT_EQ(c.lookup(full, c.first + 1), u"r1");
        EXPECT_EQ(c.lookup(full, c.first + 2), c.rangeText);
        // For the remarks this is index 0, which must not pass for the first entry; for the others
        // it is -1.
        EXPECT_EQ(c.lookup(full, c.first - 1), c.rangeText);
        // The extremes catch arithmetic done before the range check: taking 1 from INT_MIN to get
        // a remark's position would overflow.
        EXPECT_EQ(c.lookup(full, INT_MIN), c.rangeText);
        EXPECT_EQ(c.lookup(full, INT_MAX), c.rangeText);
    }
}

TEST(ConfigLookup, ReadOnlyMarkIsExactlyR) {
    const auto cfg =
        ReadCfgLines({u"[<10>]", u"#[R][][][a][][][][][][][][]", u"#[r][][][b][][][][][][][][]",
                      u"#[R ][][][c][][][][][][][][]", u"#END"});
    // Column 0 comes back exactly as stored, so a comparison with "R" rejects both a lower-case r
    // and an R followed by a blank.
    EXPECT_EQ(cfg.GetParameterField(0, 0, 0), u"R");
    EXPECT_NE(cfg.GetParameterField(0, 1, 0), u"R");
    EXPECT_NE(cfg.GetParameterField(0, 2, 0), u"R");
}

TEST(ConfigConvert, IntegerConversion) {
    // Leading white space is skipped, then one sign and ASCII digits are read up to the first
    // other unit, so "  12x" gives 12 and "0x1F" stops after its 0. Without digits the result is
    // 0, which also holds for the error text of a failed lookup. Values beyond int stop at INT_MAX
    // or INT_MIN instead of wrapping.
    const std::pair<std::u16string, int> cases[] = {
        {u"", 0},
        {u"abc", 0},
        {u"12", 12},
        {u"  12x", 12},
        {u"\t\r\n 7", 7},
        {u"-100", -100},
        {u"+5", 5},
        {u"- 5", 0},
        {u"--5", 0},
        {u"3.9", 3},
        {u"0x1F", 0},
        {u"\uFF11", 0},
        {u"2147483647", INT_MAX},
        {u"-2147483648", INT_MIN},
        {u"2147483648", INT_MAX},
        {u"-2147483649", INT_MIN},
        {u"99999999999999999999999", INT_MAX},
        {u"-99999999999999999999999", INT_MIN},
        {u"!Out of JOGMODE range ERROR!", 0},
        {u"00042", 42},
    };
    for (const auto& [text, want] : cases) {
        EXPECT_EQ(CfgToInt(text), want) << U16ToUtf8(text);
    }
}

TEST(ConfigConvert, FloatingPointConversion) {
    // The longest valid start of the text counts. The decimal mark is the point, so "1,5" ends at
    // the comma and gives 1; an exponent without digits is left out, so "1e" is 1 as well. A value
    // too small for a double becomes 0.
    const std::pair<std::u16string, double> cases[] = {
        {u"", 0.0},
        {u"x", 0.0},
        {u"0.1", 0.1},
        {u"  -2.5e3rpm", -2500.0},
        {u"+.5", 0.5},
        {u"1,5", 1.0},
        {u"3", 3.0},
        {u"1e", 1.0},
        {u"+-1", 0.0},
        {u"1e-999", 0.0},
        {u"-0.001", -0.001},
        {u"0.00000000000000000000000000000000000000000000000000000001e-400", 0.0},
    };
    for (const auto& [text, want] : cases) {
        EXPECT_DOUBLE_EQ(CfgToDouble(text), want) << U16ToUtf8(text);
    }
    // Overflow gives infinity with the sign of the text, unlike the integer conversion, which
    // stops at its limits. The 400 nines get there without an exponent, as the largest double is
    // about 1.8e308.
    EXPECT_TRUE(std::isinf(CfgToDouble(u"1e999")));
    EXPECT_GT(CfgToDouble(u"1e999"), 0.0);
    EXPECT_LT(CfgToDouble(u"-1e999"), 0.0);
    EXPECT_TRUE(std::isinf(CfgToDouble(std::u16string(400, u'9'))));
}

}  // namespace

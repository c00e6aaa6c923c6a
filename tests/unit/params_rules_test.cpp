/*
 * Tests the rules by which parameter rows are judged: which rows are read-only, how typed text and
 * 16-bit words become numbers, when a value breaks its limits and what the message then says. A
 * fixture fills table P1 of a hand-made configuration, with the numbered rows at the index their
 * number gives. Limits are stored there as text and converted on request; the range check, the
 * messages and the group list are then tested against the converted pair.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "drive/params/param_rules.h"

namespace {

// Limits are passed as text so that reversed and non-numeric ones can be set. The words "three" to
// "seven" name the line a column takes in the remark box, not its index: "four" stands at 8 and
// "three" at 9.
CReadCfgFile::_Parameter_Table Row(std::u16string access, std::u16string number,
                                   std::u16string name, std::u16string minimum,
                                   std::u16string maximum) {
    CReadCfgFile::_Parameter_Table r;
    r.columns = {access,  u"s1",   u"s2",   number,   name,    u"six",
                 minimum, maximum, u"four", u"three", u"five", u"seven"};
    return r;
}

class ParamsRules : public ::testing::Test {
protected:
    void SetUp() override {
        auto& p1 = cfg.parameterTables[1];
        p1.push_back(Row(u"W", u"P1-00", u"Gain", u"0", u"100"));
        p1.push_back(Row(u"R", u"P1-01", u"Model", u"-10", u"10"));
        p1.push_back(Row(u"r", u"P1-02", u"Lower r", u"-10", u"10"));
        p1.push_back(Row(u"R ", u"P1-03", u"R blank", u"-10", u"10"));
        p1.push_back(Row(u"W", u"P1-04", u"Swapped", u"50", u"-50"));
        p1.push_back(Row(u"W", u"P1-05", u"Text limits", u"abc", u"xyz"));
        // Rows 6 to 24 bring the next two rows to index 25 and 26 and supply the decade rows 10 to
        // 19. Their limits include 0, so a word left at zero gives no message.
        for (int i = 6; i < 25; ++i) {
            p1.push_back(Row(u"W", u"P1-xx", u"Filler", u"-100", u"100"));
        }
        p1.push_back(Row(u"W", u"P1-25", u"Wide", u"15", u"51200"));
        p1.push_back(Row(u"W", u"P1-26", u"Wide signed", u"-10", u"40000"));
        cfg.showScreenTexts.resize(100);
        // Texts 83 to 89 become "L3:" to "L9:", so a label in the remark box shows which text it
        // came from.
        for (int t = 83; t <= 89; ++t) {
            cfg.showScreenTexts[static_cast<std::size_t>(t)] =
                u"L" + std::u16string(1, static_cast<char16_t>(u'0' + (t - 80))) + u":";
        }
    }
    CReadCfgFile cfg;
};

TEST_F(ParamsRules, OnlyExactCapitalRIsReadOnly) {
    EXPECT_FALSE(IsReadOnlyParameter(cfg, 1, 0));
    EXPECT_TRUE(IsReadOnlyParameter(cfg, 1, 1));
    // The comparison is exact: a lower-case "r" or a trailing blank does not make the row
    // read-only.
    EXPECT_FALSE(IsReadOnlyParameter(cfg, 1, 2));
    EXPECT_FALSE(IsReadOnlyParameter(cfg, 1, 3));
    EXPECT_FALSE(IsReadOnlyParameter(cfg, 1, 99));  // error text, not "R"
    EXPECT_FALSE(IsReadOnlyParameter(cfg, 3, 0));   // empty table
}

TEST_F(ParamsRules, TypedTextIsJudgedAsTheWholeNumberItSays) {
    struct Case {
        std::u16string text;
        std::optional<long long> number;
    };
    // Blanks around the number and one leading sign are accepted; a blank or sign inside it is
    // not. A number too long for 64 bits is held at 10^18 instead of being refused, so it still
    // counts as too large rather than as no number.
    const std::vector<Case> cases = {
        {u"150", 150},
        {u"-1", -1},
        {u"65535", 65535},
        {u"70000", 70000},
        {u"  -32768 ", -32768},
        {u"+7", 7},
        {u"abc", std::nullopt},
        {u"", std::nullopt},
        {u"12abc", std::nullopt},
        {u"-", std::nullopt},
        {u"12-5", std::nullopt},
        {u"1 2", std::nullopt},
        {u"99999999999999999999999", 1'000'000'000'000'000'000LL},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CellTextNumber(c.text), c.number);
    }

    // In range, the word written is the number's 16 bits; out of range nothing is cut.
    std::uint16_t word = 0;
    EXPECT_EQ(CheckCellText(u"-1", {-10, 10}, word), RangeVerdict::InRange);
    EXPECT_EQ(word, 65535);
    EXPECT_EQ(CheckCellText(u"40000", {0, 65535}, word), RangeVerdict::InRange);
    EXPECT_EQ(word, 40000);
    // 65636 is 65536 + 100, so cut to 16 bits it would be 100 and pass; -65536 would become 0. The
    // check therefore has to use the full number before any word is made.
    EXPECT_EQ(CheckCellText(u"65636", {0, 100}, word), RangeVerdict::AboveMaximum);
    EXPECT_EQ(CheckCellText(u"-65536", {0, 100}, word), RangeVerdict::BelowMinimum);
    EXPECT_EQ(CheckCellText(u"", {0, 100}, word), RangeVerdict::NotANumber);
}

TEST_F(ParamsRules, RangeVerdictAgainstConvertedLimits) {
    struct Case {
        int row;
        std::int16_t value;
        RangeVerdict verdict;
    };
    // Both limits belong to the range: with 0 to 100, the values 0 and 100 pass while -1 and 150
    // do not.
    const std::vector<Case> cases = {
        {0, 150, RangeVerdict::AboveMaximum}, {0, 100, RangeVerdict::InRange},
        {0, 0, RangeVerdict::InRange},        {0, -1, RangeVerdict::BelowMinimum},
        {1, -1, RangeVerdict::InRange},      // 65535 read from the drive is -1
        {4, 0, RangeVerdict::BelowMinimum},  // minimum above maximum: below wins
        {5, 1, RangeVerdict::AboveMaximum},  // non-numeric limits read as 0
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckParameterRange(c.value, GetParameterLimits(cfg, 1, c.row)), c.verdict)
            << c.row << " " << c.value;
    }
}

TEST_F(ParamsRules, OutOfRangeMessagesNameRowValueAndConvertedLimits) {
    EXPECT_TRUE(OutOfRangeMessages(cfg, 1, 0, 100).empty());
    EXPECT_EQ(OutOfRangeMessages(cfg, 1, 0, 150),
              (std::vector<std::u16string>{
                  u"参数   P1-00   \"Gain\"   值   150   大于它的最大值   (0, 100)!"}));
    EXPECT_EQ(OutOfRangeMessages(cfg, 1, 0, -5),
              (std::vector<std::u16string>{
                  u"参数   P1-00   \"Gain\"   值   -5   小于它的最小值   (0, 100)!"}));
    // With minimum 50 above maximum -50 a value of 0 is both below and above.
    const auto both = OutOfRangeMessages(cfg, 1, 4, 0);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_NE(both[0].find(u"小于"), std::u16string::npos);
    EXPECT_NE(both[1].find(u"大于"), std::u16string::npos);
    // The limits are printed as numbers, not as their raw texts.
    EXPECT_EQ(OutOfRangeMessages(cfg, 1, 5, 3)[0],
              u"参数   P1-05   \"Text limits\"   值   3   大于它的最大值   (0, 0)!");
}

TEST_F(ParamsRules, GroupListHasOneLinePerOffendingRow) {
    std::array<std::int16_t, 100> words{};
    words[0] = 101;  // above 100
    words[1] = 11;   // read-only rows are checked too
    words[4] = 0;    // swapped limits: two lines
    words[10] = 5;
    // Count 25 covers rows 0 to 24. Row 25 has a minimum of 15, so its zero word would add a line
    // if it were included.
    const auto list = GroupOutOfRangeList(cfg, 1, 25, words);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_NE(list[0].find(u"P1-00"), std::u16string::npos);
    EXPECT_NE(list[1].find(u"P1-01"), std::u16string::npos);
    EXPECT_NE(list[2].find(u"P1-04"), std::u16string::npos);
    EXPECT_NE(list[3].find(u"P1-04"), std::u16string::npos);
}

TEST(ParamWord, RowsAboveTheSignedRangeHoldUnsignedWords) {
    struct Case {
        int minimum;
        int maximum;
        std::uint16_t word;
        int value;
    };
    // A row whose minimum is not negative and whose maximum exceeds 32767 is read unsigned: 0x9C40
    // is 40000 in 15..51200 but 40000 - 65536 = -25536 in -10..40000. The maximums 32768 and 32767
    // show the turning point.
    const Case cases[] = {
        {15, 51200, 0x9C40, 40000}, {0, 65535, 0xFFFF, 65535},    {0, 32768, 0x8000, 32768},
        {0, 32767, 0x8000, -32768}, {-10, 40000, 0x9C40, -25536}, {-1000, 1000, 0xFFFF, -1},
        {15, 51200, 0x0010, 16},    {0, 100, 0x0064, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.minimum) + ".." + std::to_string(c.maximum));
        EXPECT_EQ(ParameterValue(ParameterLimits{c.minimum, c.maximum}, c.word), c.value);
        // The way back needs no limits: 40000 and -25536 both give 0x9C40.
        EXPECT_EQ(ParameterWord(c.value), c.word);
    }
}

TEST_F(ParamsRules, AnUnsignedRowJudgesItsUpperValuesAsTheDriveHoldsThem) {
    std::uint16_t word = 0;
    EXPECT_EQ(CheckCellText(u"40000", GetParameterLimits(cfg, 1, 25), word), RangeVerdict::InRange);
    EXPECT_EQ(word, 0x9C40);
    EXPECT_EQ(ParameterValue(cfg, 1, 25, word), 40000);
    EXPECT_TRUE(OutOfRangeMessages(cfg, 1, 25, 0x9C40).empty());
    EXPECT_EQ(OutOfRangeMessages(cfg, 1, 25, 0xFFFF),
              std::vector<std::u16string>{
                  u"参数   P1-25   \"Wide\"   值   65535   大于它的最大值   (15, 51200)!"});
    // A negative minimum keeps the signed reading.
    EXPECT_EQ(
        OutOfRangeMessages(cfg, 1, 26, 0x9C40),
        std::vector<std::u16string>{
            u"参数   P1-26   \"Wide signed\"   值   -25536   小于它的最小值   (-10, 40000)!"});
    std::array<std::int16_t, 100> words{};
    // Row 25 is the last one counted. Taken as -25536 it would fall below 15 and be listed. The
    // swapped limits of P1-04 still give two lines, so the loop has something to look at.
    words[25] = static_cast<std::int16_t>(0x9C40);
    for (const auto& line : GroupOutOfRangeList(cfg, 1, 26, words)) {
        EXPECT_EQ(line.find(u"P1-25"), std::u16string::npos);
    }
}

TEST_F(ParamsRules, RemarkBoxHasSevenLabelledLines) {
    // The box has its own order: name, limits, then columns 9, 8, 10, 5 and 11. Columns 1 and 2
    // ("s1", "s2") are left out, and the last line ends in a line break too.
    EXPECT_EQ(RemarkBoxText(cfg, 1, 0),
              u"L3:Gain\r\nL4:0～100\r\nL5:three\r\nL6:four\r\nL7:five\r\nL8:six\r\nL9:seven\r\n");
}

TEST_F(ParamsRules, RowKindsFollowAccessAndDecades) {
    EXPECT_EQ(GetParameterRowKind(cfg, 1, 0), ParameterRowKind::Plain);
    EXPECT_EQ(GetParameterRowKind(cfg, 1, 1), ParameterRowKind::ReadOnly);
    EXPECT_EQ(GetParameterRowKind(cfg, 1, 9), ParameterRowKind::Plain);
    // Rows 10 and 19 are the two ends of the decade block; 9 and 20 lie just outside it.
    EXPECT_EQ(GetParameterRowKind(cfg, 1, 10), ParameterRowKind::Decade);
    EXPECT_EQ(GetParameterRowKind(cfg, 1, 19), ParameterRowKind::Decade);
    EXPECT_EQ(GetParameterRowKind(cfg, 1, 20), ParameterRowKind::Plain);
}

}  // namespace

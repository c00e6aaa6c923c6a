/*
 * Checks the rules around jog parameters: which register addresses a configuration may supply,
 * which values the page accepts, and which ones the configured limits accept. JogConfig builds a
 * three-row configuration with fixed limits, and the rows stand for speed, acceleration time and
 * deceleration time in that order. A refusal comes back as the message text, and no value means
 * accepted.
 */
#include <gtest/gtest.h>

#include "drive/waveform/jog_rules.h"

namespace {

CReadCfgFile JogConfig(std::array<const char16_t*, 3> addresses) {
    CReadCfgFile cfg;
    const char16_t* limits[3][2] = {{u"0", u"3000"}, {u"10", u"5000"}, {u"20", u"6000"}};
    for (int row = 0; row < 3; ++row) {
        CReadCfgFile::_JOGMode_DEBUG r;
        // Column 0 holds the address, and columns 2 and 3 the lower and upper limit, all as text.
        r.columns = {addresses[row], u"", limits[row][0], limits[row][1]};
        cfg.jogParameters.push_back(r);
    }
    return cfg;
}

TEST(WaveformJog, AddressesMustBeParameterRegisters) {
    // 499 is the highest address accepted; 500 and -1 are refused below.
    EXPECT_EQ(JogAddresses(JogConfig({u"4", u"5", u"499"})), (std::array<int, 3>{4, 5, 499}));
    EXPECT_FALSE(JogAddresses(JogConfig({u"4", u"500", u"6"})).has_value());
    EXPECT_FALSE(JogAddresses(JogConfig({u"-1", u"5", u"6"})).has_value());
    // Missing rows are no address 0: nothing may be written there.
    EXPECT_FALSE(HasJogSection(CReadCfgFile{}));
    EXPECT_FALSE(JogAddresses(CReadCfgFile{}).has_value());
    // A configuration with two of three rows gives no addresses at all, not a partial set.
    CReadCfgFile twoRows = JogConfig({u"4", u"5", u"6"});
    twoRows.jogParameters.pop_back();
    EXPECT_FALSE(JogAddresses(twoRows).has_value());
}

TEST(WaveformJog, PageRangesComeFirstAndDriveWordsShowAsTheFieldsHoldThem) {
    struct Case {
        JogValues values;
        std::optional<std::u16string> message;
    };
    const Case cases[] = {
        {{-3000, 0, 10000}, std::nullopt},
        {{3000, 10000, 0}, std::nullopt},
        {{3001, 0, 0}, u"请输入一个介于-3000和3000之间的整数!"},
        {{-3001, 0, 0}, u"请输入一个介于-3000和3000之间的整数!"},
        {{65536 + 100, 0, 0}, u"请输入一个介于-3000和3000之间的整数!"},  // never cut to 100
        {{0, 10001, 0}, u"请输入一个介于0和10000之间的整数!"},
        {{0, 0, -1}, u"请输入一个介于0和10000之间的整数!"},
        {{0, 0, 65536}, u"请输入一个介于0和10000之间的整数!"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JogPageRangeRefusal(c.values), c.message) << c.values.speed;
    }

    // The speed word is read as signed 16-bit, so 65336 becomes -200. The times are unsigned:
    // 40000 stays as it is, even above the page's own limit of 10000.
    const JogValues v = JogValuesFromWords(65536 - 200, 40000, 300);
    EXPECT_EQ(v.speed, -200);
    EXPECT_EQ(v.accelTime, 40000);
    EXPECT_EQ(v.decelTime, 300);
}

TEST(WaveformJog, RangeChecksInOrderWithTheirMessages) {
    const auto cfg = JogConfig({u"4", u"5", u"6"});
    struct Case {
        JogValues values;
        std::optional<std::u16string> message;
    };
    // Both limits are inclusive: speeds 0 and 3000 pass, as do acceleration times 10 and 5000.
    const Case cases[] = {
        {{3000, 10, 6000}, std::nullopt},
        {{0, 5000, 20}, std::nullopt},
        {{3001, 10, 20}, u"运行速度参数要大于0且要小于3000!"},
        {{-1, 9, 0}, u"运行速度参数要大于0且要小于3000!"},  // the first failure wins
        {{1, 9, 20}, u"加速时间参数要大于10且要小于5000!"},
        // The deceleration row keeps the acceleration wording, with its own limits.
        {{1, 10, 6001}, u"加速时间参数要大于20且要小于6000!"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JogRangeRefusal(cfg, c.values), c.message) << c.values.speed;
    }
}

}  // namespace

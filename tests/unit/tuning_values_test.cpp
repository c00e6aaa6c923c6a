// Encodings and tables of the tuning pages.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "drive/tuning/tuning_values.h"

namespace {

TEST(TuningFrequency, EncodesHighWordFirstAndDecodesBack) {
    // The value is scaled by 65536, so the high word holds the whole part and the low word the
    // fraction: 1.5 gives 0x0001 and 0x8000.
    const struct {
        float value;
        std::uint16_t high;
        std::uint16_t low;
    } cases[] = {
        {200.0f, 0x00C8, 0x0000},
        {0.0f, 0x0000, 0x0000},
        {1.5f, 0x0001, 0x8000},
        {12.34f, 0x000C, 0x570A},  // 808714.24 + 0.5 truncates to 808714
    };
    for (const auto& c : cases) {
        const FrequencyWords w = EncodeFrequency(c.value);
        EXPECT_EQ(w.high, c.high) << c.value;
        EXPECT_EQ(w.low, c.low) << c.value;
    }
    EXPECT_FLOAT_EQ(DecodeFrequency(0x00C8, 0x0000), 200.0f);
    EXPECT_FLOAT_EQ(DecodeFrequency(0xFFFF, 0x0000), -1.0f);  // a drive value is signed
    // The accepted range runs from 0 to 200 with both ends included.
    EXPECT_TRUE(FrequencyAccepted(200.0f));
    EXPECT_TRUE(FrequencyAccepted(0.0f));
    EXPECT_FALSE(FrequencyAccepted(200.01f));
    EXPECT_FALSE(FrequencyAccepted(-1.0f));
}

TEST(TuningRatio, EncodesRoundingHalfUpAndRefusesOne) {
    // 0.4 * 65536 = 26214.4 gives 26214. For 1.0 the product 65536 no longer fits 16 bits and is
    // held at 65535.
    EXPECT_EQ(EncodeRatio(0.4f), 26214);
    EXPECT_EQ(EncodeRatio(0.15f), 9830);
    EXPECT_EQ(EncodeRatio(0.0f), 0);
    EXPECT_EQ(EncodeRatio(1.0f), 65535);  // never wraps to 0, even if a caller skips the check
    char shown[32];
    // The six decimals pin the divisor: 26214 / 65536 prints as 0.399994, whereas dividing by
    // 65535 would print 0.400000.
    std::snprintf(shown, sizeof shown, "%f", static_cast<double>(DecodeRatio(26214)));
    EXPECT_STREQ(shown, "0.399994");
    EXPECT_TRUE(RatioAccepted(0.0f));
    EXPECT_TRUE(RatioAccepted(0.999f));
    EXPECT_TRUE(RatioAccepted(1.0f));  // sent as 65535, the largest ratio the register holds
    EXPECT_FALSE(RatioAccepted(1.0001f));
    EXPECT_FALSE(RatioAccepted(-0.1f));
}

TEST(TuningRatio, OscillationCountTable) {
    EXPECT_FLOAT_EQ(*RatioForOscillations(1), 0.4f);
    EXPECT_FLOAT_EQ(*RatioForOscillations(4), 0.15f);
    EXPECT_FLOAT_EQ(*RatioForOscillations(12), 0.046f);
    EXPECT_FLOAT_EQ(*RatioForOscillations(15), 0.035f);
    // Counts outside 1 to 15 have no ratio, so a caller must check the optional before
    // dereferencing it.
    for (const int count : {0, 16, -1, 512}) {
        EXPECT_FALSE(RatioForOscillations(count).has_value()) << count;
    }
}

TEST(TuningNotch, TakesTheLowSixteenBitsOfASignedInteger) {
    // The number is cut to its low 16 bits: 70000 - 65536 = 4464, and -1 becomes 65535.
    // Surrounding spaces and a plus sign are accepted. Text that is not an integer as a whole
    // gives 0, so 12x does not count as 12.
    const struct {
        const char16_t* text;
        std::uint16_t word;
    } cases[] = {
        {u"70000", 4464}, {u"-1", 65535}, {u"0", 0},      {u"65535", 65535},
        {u" 12 ", 12},    {u"+7", 7},     {u"abc", 0},    {u"", 0},
        {u"12x", 0},      {u"-", 0},      {u"-65536", 0}, {u"1.5", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NotchWord(c.text), c.word);
    }
}

TEST(TuningSpectrum, DecodesSignedQ16AndRefusesOtherLengths) {
    std::vector<std::uint16_t> words(kSpectrumWords, 0);
    // A value takes two words, high word first: 0x00018000 / 65536 = 1.5, and 0xFFFF0000 is read
    // as signed, giving -1. Words 510 and 511 form the last of the 256 values.
    words[0] = 0x0001;
    words[1] = 0x8000;
    words[2] = 0xFFFF;
    words[3] = 0x0000;
    words[510] = 0x0384;
    const auto values = DecodeSpectrum(words.data(), kSpectrumWords);
    ASSERT_TRUE(values.has_value());
    ASSERT_EQ(values->size(), 256u);
    EXPECT_DOUBLE_EQ((*values)[0], 1.5);
    EXPECT_DOUBLE_EQ((*values)[1], -1.0);
    EXPECT_DOUBLE_EQ((*values)[255], 900.0);
    // 510 words would still make whole pairs, but a length other than kSpectrumWords is refused.
    EXPECT_FALSE(DecodeSpectrum(words.data(), 510).has_value());
    EXPECT_FALSE(DecodeSpectrum(words.data(), -1).has_value());
}

TEST(TuningMessages, CollectsFailedReadsInOrder) {
    // True marks a failed read. The texts are joined in array order, and the comma that ends the
    // last one stays.
    const bool all[kShapingReads] = {true, true, true, true, true};
    EXPECT_EQ(CollectReadFailures(all, kShapingReadFailedTexts, kShapingReads),
              u"输入整形功能读取失败，第一振动频率读取失败，第一阻尼比读取失败，"
              u"第二振动频率读取失败，第二阻尼比读取失败，");
    const bool none[kShapingReads] = {};
    EXPECT_TRUE(CollectReadFailures(none, kShapingReadFailedTexts, kShapingReads).empty());
    // Three reads belong to a notch, so index 1 is the frequency of the first and index 5 the
    // depth of the second.
    const bool some[kNotchCount] = {false, true, false, false, false, true};
    const char16_t* texts[kNotchCount];
    for (int i = 0; i < kNotchCount; ++i) {
        texts[i] = kNotchTexts[i].collectedReadFailed;
    }
    EXPECT_EQ(CollectReadFailures(some, texts, kNotchCount),
              u"第一陷波滤波频率参数读取失败，第二陷波滤波深度参数读取失败，");
    EXPECT_EQ(std::u16string(ShapingTexts(1).ratioWriteFailed), u"第二阻尼比参数写入失败");
    EXPECT_EQ(std::u16string(ShapingTexts(0).ratioReadOnlyFailed), u"第一阻尼比读取失败");
}

}  // namespace

/*
 * Pins the pure rules of waveform sampling: type names, the data-rate limit, the set-up words sent
 * for a sampling run, the decoding of sample words and the shifting of the visible range. A
 * ChannelSetup feeds most of them: address 0 means the channel is off, and the type is the width
 * in bits, negative when signed. Decode wraps the real decoder and reduces its output to channel
 * and value pairs, with channels counted from 0.
 */
#include "drive/waveform/waveform_rules.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/text_util.h"

namespace {

ChannelSetup Channels(std::array<int, 4> address, std::array<int, 4> type) {
    ChannelSetup c;
    c.address = address;
    c.type = type;
    return c;
}

// Only the baud rate and the per-millisecond limit vary, so a test names just these two and still
// compares the whole message.
std::u16string RateText(const char* baud, const char* k) {
    return Utf8ToU16(std::string("波特率") + baud + "bps状态下，1ms读取数据应小于" + k +
                     "字节，否则读取数据量过大，会导致通信失帧! "
                     "请减小通道数或者将32位数据变为16位数据或者增加采样时间!");
}

TEST(WaveformRules, TypeTextsMapToCodes) {
    EXPECT_EQ(ChannelTypeFromText(u"INT16S"), kTypeInt16);
    EXPECT_EQ(ChannelTypeFromText(u"UINT16S"), kTypeUint16);
    EXPECT_EQ(ChannelTypeFromText(u"INT32S"), kTypeInt32);
    EXPECT_EQ(ChannelTypeFromText(u"UINT32S"), kTypeUint32);
    EXPECT_FALSE(ChannelTypeFromText(u"int16s").has_value());
    EXPECT_FALSE(ChannelTypeFromText(u"FLOAT").has_value());
}

struct RateCase {
    int baud;
    int period;
    ChannelSetup channels;
    bool refused;
};

TEST(WaveformRules, DataRateTable) {
    const auto four16 = Channels({1, 2, 3, 4}, {16, -16, 16, -16});
    const auto four32 = Channels({1, 2, 3, 4}, {32, -32, 32, -32});
    const auto two16 = Channels({1, 2, 0, 0}, {16, 16, 16, 16});
    const auto three16 = Channels({1, 2, 3, 0}, {16, 16, 16, 16});
    // Types are set but all addresses are 0, so the channels add no bytes and even wide types are
    // not refused.
    const auto off = Channels({0, 0, 0, 0}, {32, 32, 32, 32});
    // The load is the summed width of the channels that are on, 2 or 4 bytes each. The limit is
    // the per-millisecond figure times the period: 3.49 * 3 = 10.47 at 38400 baud and 3 ms, so
    // three 16-bit channels with 6 bytes pass.
    const std::vector<RateCase> cases = {
        {115200, 1, four16, false},  // 8 bytes within 10
        {115200, 1, four32, true},   // 16 bytes over 10
        {115200, 2, four32, false},  // 16 within 20
        {4800, 10, two16, false},    // 4 within trunc(4.36)
        {4800, 10, three16, true},   // 6 over 4
        {38400, 3, three16, false},  // 6 within trunc(10.47)
        {38400, 1, two16, true},     // 4 over 3
        {9600, 9, two16, false},     // 4 within trunc(7.83)
        {9600, 4, two16, true},      // 4 over trunc(3.48)
        {19200, 100, four32, false},
        {57600, 1, Channels({1, 2, 0, 0}, {16, 32, 16, 16}), true},  // 6 over 5
        {1200, 1, four32, false},                                    // no rule at other rates
        {115200, 1, off, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.baud << " baud, " << c.period << " ms");
        EXPECT_EQ(DataRateRefusal(c.baud, c.period, c.channels).has_value(), c.refused);
    }
}

TEST(WaveformRules, DataRateMessagesAreExact) {
    // Four 32-bit channels make 16 bytes, above the limit at 1 ms for each rate tested here, so
    // every call yields its message.
    const auto heavy = Channels({1, 2, 3, 4}, {32, 32, 32, 32});
    EXPECT_EQ(DataRateRefusal(115200, 1, heavy), RateText("115200", "10.4"));
    EXPECT_EQ(DataRateRefusal(57600, 1, heavy), RateText("57600", "5.2"));
    EXPECT_EQ(DataRateRefusal(38400, 1, heavy), RateText("38400", "3.49"));
    EXPECT_EQ(DataRateRefusal(19200, 1, heavy), RateText("19200", "1.74"));
    EXPECT_EQ(DataRateRefusal(9600, 1, heavy), RateText("9600", "0.87"));
    EXPECT_EQ(DataRateRefusal(4800, 1, heavy), RateText("4800", "0.436"));
}

TEST(WaveformRules, SetupBlockCarriesPeriodAddressesAndWidthMask) {
    const auto words = BuildSampleSetup(7, Channels({2048, 0, 0x12345, 2060}, {16, -32, 32, -16}));
    // Addresses travel as their low 16 bits; the mask counts only the type.
    EXPECT_EQ(words, (std::array<std::uint16_t, 8>{1, 7, 2048, 0, 0x2345, 2060, 0b0110, 0}));
    const auto off = BuildSampleSetup(1, Channels({0, 0, 0, 0}, {16, 16, 16, 16}));
    EXPECT_EQ(off, (std::array<std::uint16_t, 8>{1, 1, 0, 0, 0, 0, 0, 0}));
}

std::vector<std::pair<int, std::int64_t>> Decode(const std::vector<std::uint16_t>& words,
                                                 const ChannelSetup& channels) {
    std::vector<DecodedSample> out;
    DecodeSampleWords(words.data(), static_cast<int>(words.size()), channels, out);
    std::vector<std::pair<int, std::int64_t>> values;
    for (const auto& s : out) {
        values.emplace_back(s.channel, s.value);
    }
    return values;
}

using Values = std::vector<std::pair<int, std::int64_t>>;

TEST(WaveformRules, DecodingFollowsFramesAndCutsPartialFrames) {
    // Five words over two 16-bit channels: 3 to channel 1, 2 to channel 2.
    EXPECT_EQ(Decode({10, 20, 11, 21, 12}, Channels({1, 2, 0, 0}, {16, 16, 16, 16})),
              (Values{{0, 10}, {1, 20}, {0, 11}, {1, 21}, {0, 12}}));
    // A cut 32-bit frame: word 2 is dropped.
    EXPECT_EQ(Decode({0x0001, 0x0002, 0x0003}, Channels({1, 0, 0, 0}, {32, 16, 16, 16})),
              (Values{{0, 0x00010002}}));
    // Off channels are skipped; the cut frame still delivers the 16-bit channel,
    // and passes go on while single words are left.
    EXPECT_EQ(Decode({5, 0xFFFF, 0xFFFE, 6, 7}, Channels({0, 1, 0, 2}, {16, 16, 16, -32})),
              (Values{{1, 5}, {3, -2}, {1, 6}, {1, 7}}));
    // All channels off: nothing, and no endless loop.
    EXPECT_TRUE(Decode({1, 2, 3}, Channels({0, 0, 0, 0}, {16, 16, 16, 16})).empty());
}

TEST(WaveformRules, DecodingExtendsByType) {
    const std::vector<std::uint16_t> words = {0x0001, 0xFFFF, 0xFFFE};
    // The same two words, 0xFFFF and 0xFFFE, read as -2 when signed and as 4294967294 when
    // unsigned, which is why values are held in 64 bits.
    EXPECT_EQ(Decode(words, Channels({1, 2, 0, 0}, {16, -32, 16, 16})), (Values{{0, 1}, {1, -2}}));
    EXPECT_EQ(Decode(words, Channels({1, 2, 0, 0}, {16, 32, 16, 16})),
              (Values{{0, 1}, {1, 4294967294LL}}));
    EXPECT_EQ(Decode({0x8000}, Channels({1, 0, 0, 0}, {-16, 16, 16, 16})), (Values{{0, -32768}}));
    EXPECT_EQ(Decode({0x8000}, Channels({1, 0, 0, 0}, {16, 16, 16, 16})), (Values{{0, 32768}}));

    // The raw form as handed between threads: 16-bit words sign- or zero-extended.
    std::vector<DecodedSample> out;
    const std::uint16_t w[] = {0x8000, 0x8000};
    DecodeSampleWords(w, 2, Channels({1, 2, 0, 0}, {-16, 16, 16, 16}), out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].raw, 0xFFFF8000u);
    EXPECT_EQ(out[1].raw, 0x00008000u);
}

TEST(WaveformRules, SampleValueOfRawForms) {
    // For 16-bit types only the low half of the raw form counts: the type decides the sign again,
    // whatever the upper bits say. A width that is neither 16 nor 32 gives no value.
    EXPECT_EQ(SampleValue(16, 0xFFFF8000u), 32768);
    EXPECT_EQ(SampleValue(-16, 0x00008000u), -32768);
    EXPECT_EQ(SampleValue(32, 0xFFFFFFFEu), 4294967294LL);
    EXPECT_EQ(SampleValue(-32, 0xFFFFFFFEu), -2);
    EXPECT_FALSE(SampleValue(8, 1).has_value());
}

TEST(WaveformRules, ShiftingKeepsZeroInsideTheRange) {
    using Range = std::pair<double, double>;
    EXPECT_EQ(ShiftRangeUp(-100000, 100000, 30000), (Range{-130000, 70000}));
    // A shift keeps the width of the range and stops where 0 reaches its edge. Moving by 150000
    // would give -250000 to -50000, so only 100000 is applied; at the edge already, as in the last
    // case, nothing moves.
    EXPECT_EQ(ShiftRangeUp(-100000, 100000, 150000), (Range{-200000, 0}));
    EXPECT_EQ(ShiftRangeDown(-100000, 100000, 30000), (Range{-70000, 130000}));
    EXPECT_EQ(ShiftRangeDown(-100000, 100000, 150000), (Range{0, 200000}));
    EXPECT_EQ(ShiftRangeUp(-200000, 0, 1), (Range{-200000, 0}));
}

}  // namespace

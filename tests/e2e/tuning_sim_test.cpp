// Tuning settings and the measured spectrum against the simulated drive, with
// the encodings and transfers the tuning pages use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "drive/tuning/tuning_values.h"
#include "link/modbus_link.h"
#include "support/sim_fixture.h"

namespace {

// Writes tuning values to a simulated drive over the link and checks the raw words it then holds,
// so that an encoding error cannot hide behind a matching decoding error. The spectrum tests read
// the measured block, decode it, and compare the peaks before and after a notch is set, or expect
// a shortened block to be refused. The fixture opens the link for station 1, the same station the
// options give the simulator.
sim::SimOptions TestOptions() {
    sim::SimOptions options;
    options.config = SimFixture::TestConfig();
    options.station = 1;
    return options;
}

class TuningSim : public ::testing::Test {
protected:
    TuningSim() : fixture(TestOptions()) {}
    void SetUp() override {
        ASSERT_TRUE(fixture.started());
        LinkOpenError error = LinkOpenError::Other;
        ctx = OpenLink(fixture.path(), 115200, 1, &error);
        ASSERT_NE(ctx, nullptr) << static_cast<int>(error);
        // Generous for a loaded machine; nothing here depends on its length.
        SetLinkTimeouts(ctx, 1000, 500);
    }
    void TearDown() override { CloseLink(ctx); }

    std::vector<double> MeasureSpectrum() {
        std::vector<std::uint16_t> words(600, 0);
        // The block read gets a longer time-out; the fixture's own is put back right after it, so
        // later register transfers are unaffected.
        SetLinkTimeouts(ctx, 2000, 500);
        const int n = ReadSpectrumBlock(ctx, words.data(), static_cast<int>(words.size()));
        SetLinkTimeouts(ctx, 1000, 500);
        const auto values = DecodeSpectrum(words.data(), n);
        // A fatal ASSERT cannot be used in a function that returns a value. A failed decode is
        // recorded here and returns an empty vector, which the callers' size checks then stop on.
        EXPECT_TRUE(values.has_value()) << n;
        return values.value_or(std::vector<double>{});
    }
    // Largest value within ±3 points of `index`.
    static double PeakNear(const std::vector<double>& values, int index) {
        double peak = 0;
        for (int k = index - 3; k <= index + 3; ++k) {
            // at() throws outside the vector, so index must be at least 3 and at most size - 4.
            peak = std::max(peak, values.at(static_cast<std::size_t>(k)));
        }
        return peak;
    }

    SimFixture fixture;
    LinkPort* ctx = nullptr;
};

TEST_F(TuningSim, FrequencyAndRatioReachTheDriveAndReadBack) {
    const FrequencyWords w = EncodeFrequency(200.0f);
    const std::uint16_t words[2] = {w.high, w.low};
    // Both words go in one request, the high word at the lower register: 200 arrives as 0x00C8 and
    // 0x0000.
    ASSERT_EQ(WriteRegisters(ctx, kFrequencyRegister[0], 2, words), 2);
    EXPECT_EQ(fixture.sim().Holding(166), 0x00C8);
    EXPECT_EQ(fixture.sim().Holding(167), 0x0000);
    std::uint16_t back[2] = {};
    ASSERT_EQ(ReadRegisters(ctx, kFrequencyRegister[0], 2, back), 2);
    EXPECT_FLOAT_EQ(DecodeFrequency(back[0], back[1]), 200.0f);

    ASSERT_EQ(WriteRegister(ctx, kRatioRegister[1], EncodeRatio(0.4f)), 1);
    // 0.4 × 65536 is 26214.4, and the fraction is dropped. Read back, 26214 / 65536 is 0.3999939,
    // which prints as 0.399994.
    EXPECT_EQ(fixture.sim().Holding(171), 26214);
    std::uint16_t ratio = 0;
    ASSERT_EQ(ReadRegisters(ctx, kRatioRegister[1], 1, &ratio), 1);
    char shown[32];
    std::snprintf(shown, sizeof shown, "%f", static_cast<double>(DecodeRatio(ratio)));
    EXPECT_STREQ(shown, "0.399994");

    ASSERT_EQ(WriteRegister(ctx, kRatioRegister[0], EncodeRatio(*RatioForOscillations(4))), 1);
    // 9830 / 65536 is about 0.15, the ratio for four oscillations.
    EXPECT_EQ(fixture.sim().Holding(168), 9830);
}

TEST_F(TuningSim, NotchWordsAreTheLowSixteenBits) {
    ASSERT_EQ(WriteRegister(ctx, kNotchRegisterFirst + 1, NotchWord(u"70000")), 1);
    // 70000 - 65536 = 4464: a value too large for a register wraps and is not clamped. In the same
    // way -1 becomes 65535.
    EXPECT_EQ(fixture.sim().Holding(156), 4464);
    ASSERT_EQ(WriteRegister(ctx, kNotchRegisterFirst + 2, NotchWord(u"-1")), 1);
    std::uint16_t depth = 0;
    ASSERT_EQ(ReadRegisters(ctx, kNotchRegisterFirst + 2, 1, &depth), 1);
    EXPECT_EQ(depth, 65535);
}

// The engineer's loop: measure, find the resonance, put a notch on it, measure again.
TEST_F(TuningSim, NotchOnTheResonanceLowersItsPeak) {
    const auto before = MeasureSpectrum();
    ASSERT_EQ(before.size(), 256u);
    const auto top = std::max_element(before.begin(), before.end()) - before.begin();
    // With the peak at index 149, this gives 4 × 150 = 600 Hz.
    const int resonanceHz = 4 * (static_cast<int>(top) + 1);  // value k lies at 4(k+1) Hz
    EXPECT_NEAR(resonanceHz, 600, 12);

    // The middle entry stays null because the frequency comes from the measurement; it must not be
    // passed to NotchWord.
    const char16_t* settings[3] = {u"1", nullptr, u"40"};
    const std::u16string frequencyText = [&] {
        std::u16string t;
        // The digits are plain ASCII, so widening them one by one gives valid UTF-16 text.
        for (const char c : std::to_string(resonanceHz)) {
            t += static_cast<char16_t>(c);
        }
        return t;
    }();
    ASSERT_EQ(WriteRegister(ctx, kNotchRegisterFirst, NotchWord(settings[0])), 1);
    ASSERT_EQ(WriteRegister(ctx, kNotchRegisterFirst + 1, NotchWord(frequencyText)), 1);
    ASSERT_EQ(WriteRegister(ctx, kNotchRegisterFirst + 2, NotchWord(settings[2])), 1);

    const auto after = MeasureSpectrum();
    ASSERT_EQ(after.size(), 256u);
    // Looks around the old peak's index and not at the new maximum, which may by now be the other
    // resonance.
    EXPECT_LT(PeakNear(after, static_cast<int>(top)),
              0.5 * PeakNear(before, static_cast<int>(top)));
    // The other resonance (900 Hz, value 224) is left as it was.
    EXPECT_GT(PeakNear(after, 224), 0.7 * PeakNear(before, 224));
}

TEST_F(TuningSim, TruncatedSpectrumReplyIsRefused) {
    // Cuts the next reply after 1023 bytes: 3 ahead of the data, then 510 data words.
    fixture.sim().TruncateReplies(1, 3 + 510 * 2);
    std::vector<std::uint16_t> words(600, 0);
    const int n = ReadSpectrumBlock(ctx, words.data(), static_cast<int>(words.size()));
    // Whether the read or the decoding notices the cut is left open; what counts is that no values
    // come out.
    EXPECT_FALSE(DecodeSpectrum(words.data(), n).has_value()) << n;
}

}  // namespace

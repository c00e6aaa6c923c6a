// Settings the data-rate rule allows but whose sample fetches, each held back
// by a USB adapter's latency timer, cannot carry what the drive collects.
#include <gtest/gtest.h>

#include "drive/waveform/waveform_rules.h"

namespace {

ChannelSetup Channels(std::initializer_list<int> types) {
    ChannelSetup setup;
    int k = 0;
    for (const int type : types) {
        setup.address[static_cast<std::size_t>(k)] = 2048 + 2 * k;
        setup.type[static_cast<std::size_t>(k)] = type;
        ++k;
    }
    return setup;
}

TEST(FetchShortfall, WarnsOnlyWhereTheHeldFetchesFallBehind) {
    struct Case {
        int baud;
        int period;
        ChannelSetup channels;
        int holdMs;
        bool warned;
    };
    const ChannelSetup four16 = Channels({kTypeInt16, kTypeInt16, kTypeUint16, kTypeUint16});
    const ChannelSetup two32 = Channels({kTypeInt32, kTypeUint32});
    const ChannelSetup ten = Channels({kTypeInt32, kTypeInt16, kTypeInt16, kTypeInt16});
    const Case cases[] = {
        {115200, 1, four16, 16, false}, {115200, 1, two32, 16, false},
        {115200, 1, ten, 16, true},  // 10 bytes a millisecond: the rule allows 10.4
        {115200, 1, ten, 1, false},     {115200, 2, ten, 16, false},
        {1200, 1, ten, 16, false},  // no rule at this rate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.baud << " bit/s, " << c.period << " ms, hold " << c.holdMs << " ms");
        EXPECT_FALSE(DataRateRefusal(c.baud, c.period, c.channels).has_value());
        const auto warning = FetchShortfallWarning(c.baud, c.period, c.channels, c.holdMs);
        EXPECT_EQ(warning.has_value(), c.warned);
        if (warning) {
            EXPECT_NE(warning->find(u"延迟计时器为16 ms"), std::u16string::npos);
            EXPECT_NE(warning->find(u"每1ms产生10.0字节"), std::u16string::npos);
        }
    }
}

}  // namespace

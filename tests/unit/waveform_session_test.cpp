/*
 * Checks how a recording channel specification is parsed and how recorded samples leave as CSV
 * text or as a waveform file. The export tests share one small recording whose channels hold
 * different sample counts, so they also pin how uneven lengths are handled.
 */
#include <gtest/gtest.h>

#include "drive/waveform/sampling_session.h"

namespace {

TEST(WaveformSession, RegisterChannelsByAddressAndType) {
    CReadCfgFile cfg;
    std::string error;
    const auto ch = ParseRecordChannel("@4200:UINT16S", cfg, error);
    ASSERT_TRUE(ch.has_value()) << error;
    EXPECT_EQ(ch->address, 4200);
    EXPECT_EQ(ch->type, kTypeUint16);
    EXPECT_EQ(ch->variableRow, -1);
    // These fail for a missing type, a non-numeric, too large, negative or empty address, an
    // unlisted type, and a name absent from the empty configuration. Each must also leave an error
    // message.
    for (const char* bad : {"@4200", "@x:INT16S", "@70000:INT16S", "@-1:INT16S", "@1:FLOAT",
                            "@:INT32S", "nosuchname"}) {
        error.clear();
        EXPECT_FALSE(ParseRecordChannel(bad, cfg, error).has_value()) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

Recording TwoChannels() {
    Recording r;
    r.period = 2;
    r.channels = {{"speed", 2048, kTypeInt16, 0}, {"@4200:UINT32S", 4200, kTypeUint32, -1}};
    for (int i = 0; i < 3; ++i) {
        r.Add({0, 0, -i});
    }
    // Two samples against three for the first channel leave the last CSV cell empty. 4294967295
    // needs the full unsigned 32-bit range.
    r.Add({1, 0, 4294967295LL});
    r.Add({1, 0, 7});
    return r;
}

TEST(WaveformSession, CsvHasOneRowPerInstant) {
    EXPECT_EQ(RecordingCsv(TwoChannels()),
              "time_ms,speed,@4200:UINT32S\n"
              "2,0,4294967295\n"
              "4,-1,7\n"
              "6,-2,\n");
}

TEST(WaveformSession, RecordingFileUsesPageDefaults) {
    Recording r = TwoChannels();
    // With the two earlier samples this makes 100007, so the seven oldest are dropped.
    for (int i = 0; i < 100005; ++i) {
        r.Add({1, 0, i});
    }
    const WaveformFile f = RecordingToWaveformFile(r);
    EXPECT_EQ(f.samplePeriod, 2);
    EXPECT_EQ(f.xStep, 2);
    EXPECT_EQ(f.unitsPerDivision[0], 20000);
    EXPECT_EQ(f.comboSelection, (std::array<std::int32_t, 4>{0, -1, 0, 0}));
    ASSERT_EQ(f.lines.size(), 4u);
    EXPECT_TRUE(f.lines[0].visible);
    EXPECT_TRUE(f.lines[1].visible);
    EXPECT_FALSE(f.lines[2].visible);
    EXPECT_EQ(f.lines[0].points, (std::vector<double>{0, -1, -2}));
    // The graph keeps the newest 100 000 points; the view ends at the newest.
    ASSERT_EQ(f.lines[1].points.size(), 100000u);
    EXPECT_EQ(f.lines[1].points.back(), 100004);
    // 100000 points at 2 ms each end at 200000.
    EXPECT_EQ(f.homeXMax, 200000);
    EXPECT_EQ(f.homeXMin, 198000);
    EXPECT_EQ(f.viewXMin, f.homeXMin);
}

}  // namespace

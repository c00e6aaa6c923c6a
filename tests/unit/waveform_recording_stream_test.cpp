// The recording of kelvaractl record as it streams to its CSV: rows on the
// drive's clock across gaps, the file replaced only at the end, and the
// estimate of the instants a lost fetch took with it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>

#include "drive/waveform/recording_stream.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Recording Layout() {
    Recording r;
    r.period = 2;
    r.channels = {
        {"a", 2048, kTypeInt16, 0}, {"off", 0, kTypeInt16, -1}, {"b", 4200, kTypeUint16, 1}};
    return r;
}

std::vector<DecodedSample> Frames(std::initializer_list<std::pair<int, int>> values) {
    std::vector<DecodedSample> batch;
    for (const auto& [a, b] : values) {
        batch.push_back({0, 0, a});
        batch.push_back({2, 0, b});
    }
    return batch;
}

TEST(RecordingStream, RowsGoToTheFileAndReplaceItOnlyAtTheEnd) {
    TempDir dir;
    const auto csv = dir.path() / "rec.csv";
    std::ofstream(csv) << "earlier recording";
    RecordingStream stream(Layout());
    std::string error;
    ASSERT_TRUE(stream.OpenCsv(csv, error)) << error;
    stream.Add(Frames({{1, 10}, {2, 20}}));
    stream.Add({{0, 0, 3}});  // a frame cut after its first channel
    EXPECT_EQ(stream.RowsWritten(), 2u);
    EXPECT_EQ(Slurp(csv), "earlier recording") << "the old file stays until the end";
    ASSERT_TRUE(stream.Finish(error)) << error;
    EXPECT_EQ(Slurp(csv), "time_ms,a,off,b\n2,1,,10\n4,2,,20\n6,3,,\n");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) {
        ++files;
    }
    EXPECT_EQ(files, 1u) << "no temporary file left";
}

TEST(RecordingStream, RowsAfterAGapSkipTheLostInstants) {
    TempDir dir;
    const auto csv = dir.path() / "gap.csv";
    RecordingStream stream(Layout());
    std::string error;
    ASSERT_TRUE(stream.OpenCsv(csv, error)) << error;
    stream.Add(Frames({{1, 10}}));
    stream.Add({{0, 0, 2}});
    stream.MarkGap();  // the cut row is written with its empty cell
    stream.Add(Frames({{7, 70}, {8, 80}}));
    EXPECT_EQ(stream.HeldRows(), 2u);
    EXPECT_EQ(stream.NextInstant(), 2u);
    stream.ResumeAfterGap(4);
    EXPECT_EQ(stream.InstantsLost(), 4u);
    stream.Add(Frames({{9, 90}}));
    ASSERT_TRUE(stream.Finish(error)) << error;
    EXPECT_EQ(Slurp(csv), "time_ms,a,off,b\n2,1,,10\n4,2,,\n14,7,,70\n16,8,,80\n18,9,,90\n");
}

// A window of 6 instants, a third of it before the event, on channel b
// rising through 50 (b's values times 10, in its unit).
TEST(RecordingStream, TriggerKeepsTheWindowAroundTheFirstCrossing) {
    TempDir dir;
    const auto csv = dir.path() / "trig.csv";
    RecordingStream stream(Layout());
    TriggerSettings settings;
    settings.edge = TriggerEdge::Rising;
    settings.level = 50;
    settings.prePercent = 34;
    settings.windowPoints = 6;
    stream.SetTrigger(settings, 2, 10.0);
    std::string error;
    ASSERT_TRUE(stream.OpenCsv(csv, error)) << error;
    // The crossing at instant 1 comes before two instants of history exist.
    stream.Add(Frames({{1, 4}, {2, 6}, {3, 5}, {4, 3}, {5, 4}}));
    EXPECT_FALSE(stream.Triggered());
    stream.Add(Frames({{6, 7}, {7, 8}, {8, 2}}));
    EXPECT_TRUE(stream.Triggered());
    EXPECT_EQ(stream.TriggerRows(), 2u);
    EXPECT_EQ(stream.InstantsBeforeWindow(), 3u);
    EXPECT_FALSE(stream.WindowFull());
    stream.Add(Frames({{9, 9}, {10, 1}, {11, 9}}));
    EXPECT_TRUE(stream.WindowFull());
    ASSERT_TRUE(stream.Finish(error)) << error;
    EXPECT_EQ(Slurp(csv), "time_ms,a,off,b\n2,4,,3\n4,5,,4\n6,6,,7\n8,7,,8\n10,8,,2\n12,9,,9\n");
    EXPECT_EQ(stream.ToWaveformFile().lines[0].points.size(), 6u);
}

TEST(RecordingStream, GapWithLostInstantsBeforeTheTriggerStartsItsHistoryAgain) {
    RecordingStream stream(Layout());
    TriggerSettings settings;
    settings.edge = TriggerEdge::Falling;
    settings.level = 5;
    settings.prePercent = 50;
    settings.windowPoints = 4;
    stream.SetTrigger(settings, 0, 1.0);
    stream.Add(Frames({{9, 0}, {9, 0}, {9, 0}}));
    stream.MarkGap();
    stream.Add(Frames({{1, 0}}));
    stream.ResumeAfterGap(3);
    // 9 -> 1 across the gap is no crossing, nor is 1 the history of one.
    EXPECT_FALSE(stream.Triggered());
    stream.Add(Frames({{9, 0}, {9, 0}, {2, 0}, {3, 0}, {4, 0}}));
    ASSERT_TRUE(stream.Triggered());
    EXPECT_EQ(stream.InstantsBeforeWindow(), 3u + 3u + 1u);
    std::string error;
    ASSERT_TRUE(stream.Finish(error));
    const WaveformFile file = stream.ToWaveformFile();
    EXPECT_EQ(file.lines[0].points, (std::vector<double>{9, 9, 2, 3}));
}

TEST(RecordingStream, FileThatCannotBeCreatedIsRefusedAtOnce) {
    RecordingStream stream(Layout());
    std::string error;
    EXPECT_FALSE(stream.OpenCsv("/nonexistent-dir/rec.csv", error));
    EXPECT_NE(error.find("/nonexistent-dir/rec.csv"), std::string::npos) << error;
}

TEST(GapClock, KnowsTheDrivesCountOnceTheFetchesPinItsStartDown) {
    using std::chrono::milliseconds;
    const auto t0 = GapClock::Clock::time_point{} + 1h;
    // The set-up went out at t0 and was answered 4 ms later; the drive started
    // 3 ms after t0 and takes an instant every 10 ms.
    GapClock clock(t0, t0 + 4ms, 10);
    auto taken = [](int ms) { return static_cast<std::uint64_t>((ms - 3) / 10); };
    // Fast fetches, handled 1 ms after they went out; one slow one in between
    // (handled 40 ms late) must not mislead the estimate.
    for (int t = 5; t < 500; t += 7) {
        const int handled = t == 208 ? t + 40 : t + 1;
        clock.Calibrate(t0 + milliseconds(t), t0 + milliseconds(handled + 1), taken(handled));
    }
    struct Case {
        int sent;
        int answered;
        std::optional<std::uint64_t> instants;
    };
    const Case cases[] = {
        {1206, 1208, taken(1207)},   // 120
        {1215, 1217, taken(1216)},   // 121
        {1205, 1260, std::nullopt},  // a slow reply spans several instants
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clock.InstantsAt(t0 + milliseconds(c.sent), t0 + milliseconds(c.answered)),
                  c.instants)
            << c.sent;
    }
    const auto likely = clock.LikelyInstantsAt(t0 + 1205ms, t0 + 1260ms);
    EXPECT_GE(likely, taken(1205));
    EXPECT_LE(likely, taken(1260));
}

}  // namespace

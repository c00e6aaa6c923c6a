// The run number that keeps a batch fetched for an earlier recording out of
// the one that follows it.
#include <QSignalSpy>

#include "ui/waveform/sampling_thread.h"
#include "waveform_test_util.h"

namespace waveform_test {
namespace {

using WaveformLateBatchTest = WaveformPageTest;

constexpr double kMarker = 987654.0;

bool LineHolds(PushGraph& graph, double value) {
    const PushGraphLine* line = graph.FindLine(0);
    for (std::size_t i = 0; i < line->points.size(); ++i) {
        if (line->points[i] == value) {
            return true;
        }
    }
    return false;
}

TEST_F(WaveformLateBatchTest, ABatchOfAnEarlierRunNeverReachesTheGraph) {
    // Two recordings: the second start counts the run on.
    Click(WaveformPage::kStartId);
    ASSERT_TRUE(page().SamplingRunning()) << prompts_.LastText().toStdString();
    Click(WaveformPage::kStopId);
    Click(WaveformPage::kStartId);
    ASSERT_TRUE(page().SamplingRunning()) << prompts_.LastText().toStdString();
    Click(WaveformPage::kStopId);

    // A batch the worker fetched during the first run, delivered only now.
    const SampleBatch late = {{0, static_cast<std::uint32_t>(kMarker), 987654}};
    QSignalSpy pushed(&page(), &WaveformPage::SamplesPushed);
    for (quint64 run : {quint64{0}, quint64{1}}) {
        emit page().Sampler()->SamplesReady(run, late);
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(LineHolds(graph(), kMarker));

    // The same batch of the current run is taken.
    emit page().Sampler()->SamplesReady(2, late);
    EXPECT_TRUE(WaitFor([&] { return LineHolds(graph(), kMarker); }));
}

}  // namespace
}  // namespace waveform_test

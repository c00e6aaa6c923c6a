// The waveform page's measuring aids as a newcomer meets them: the first
// recording fitted to the graph, one unit system in the readout, the legend
// and the axis, keys wherever the page has the focus, and nothing of an old
// recording left on a new one.
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>
#include <cmath>
#include <numbers>

#include "graph/channel_fit.h"
#include "graph/push_graph.h"
#include "ui/tuning/residual_source.h"
#include "ui/waveform/scope_panel.h"
#include "waveform_test_util.h"

using namespace Qt::StringLiterals;

namespace waveform_test {
namespace {

class WaveformScopeFitTest : public WaveformPageTest {
protected:
    void SetUp() override {
        WaveformPageTest::SetUp();
        // Speed in rpm at 0.1 rpm a unit; the counter without a unit.
        auto& speed = theApp().cfg.waveformVariables[kSpeed].columns;
        speed[3] = u"rpm";
        speed[4] = u"0.1";
    }
    // Channel 1: 1500 ± 40 raw around a level far from 0; channel 2: -300..+300.
    void Fill() {
        Select(0, kSpeed);
        Select(1, kCounter);
        PushGraph& g = graph();
        g.ClearPoints();
        for (int i = 0; i < 1000; ++i) {
            g.PushPoint(0, 1500 + 40 * std::sin(i / 30.0));
            g.PushPoint(1, 300 * std::sin(i / 50.0));
        }
        g.FindLine(2)->visible = false;
        g.FindLine(3)->visible = false;
        g.viewXMin = g.homeXMin = 0;
        g.viewXMax = g.homeXMax = 1000;
        g.RenderToImage();
    }
};

TEST(ChannelFit, RoundScaleShowingTheDataWholeWithZeroInView) {
    const struct {
        std::vector<double> values;
        int units;
    } cases[] = {
        {{1460, 1540}, 200},  // 0..1540 in nine divisions: 171 -> 200
        {{-300, 300}, 100},       {{0, 0}, 1}, {{-7, 2}, 1}, {{0, 86200}, 10000},
        {{std::nan(""), 50}, 10},
    };
    for (const auto& c : cases) {
        const ChannelFit fit = FitChannel(c.values);
        EXPECT_EQ(fit.unitsPerDivision, c.units) << c.values.back();
        EXPECT_EQ(std::fmod(fit.low, fit.unitsPerDivision), 0.0) << "starts on a division";
        for (double v : c.values) {
            if (std::isfinite(v)) {
                EXPECT_GE(v, fit.low);
                EXPECT_LE(v, fit.High());
            }
        }
        EXPECT_LE(fit.low, 0.0);
        EXPECT_GE(fit.High(), 0.0);
    }
}

TEST_F(WaveformScopeFitTest, FitSetsEachChannelsFieldsAndWindowFromItsData) {
    Fill();
    ASSERT_EQ(page().UnitsPerDivision(0), 20000) << "the default scale stays until asked";
    // From the graph's menu, as a user would.
    QAction* fit =
        graph().ContextMenu()->findChild<QAction*>(QString::number(graph_cmd::kFitChannels));
    ASSERT_NE(fit, nullptr);
    fit->trigger();
    EXPECT_EQ(page().UnitsPerDivision(0), 200);
    EXPECT_EQ(Text(WaveformPage::kUnitsIds[0]), u"200"_s) << "through the page's own fields";
    EXPECT_EQ(page().ShiftAmount(0), 200);
    const PushGraphLine& speed = *graph().FindLine(0);
    EXPECT_EQ(speed.homeMax - speed.homeMin, 2000);
    EXPECT_LE(speed.homeMin, 1460);
    EXPECT_GE(speed.homeMax, 1540);
    EXPECT_EQ(page().UnitsPerDivision(1), 100);
    EXPECT_EQ(page().UnitsPerDivision(2), 20000) << "a hidden channel is left alone";
    // The 格子 hint says the scale in the channel's unit beside the raw value.
    EXPECT_EQ(page().UnitsHint(0), u"每格 200 = 20 rpm（速度）"_s);
}

TEST_F(WaveformScopeFitTest, TheFirstRecordingBringsTheOfferOnceAndChangesNothing) {
    WaveformPage::ForgetFitOffer();
    Select(0, kSpeed);
    Click(WaveformPage::kStartId);
    ASSERT_TRUE(WaitFor([&] { return graph().FindLine(0)->points.size() >= 50; }));
    EXPECT_TRUE(page().FitOffered());
    EXPECT_EQ(page().UnitsPerDivision(0), 20000) << "the offer changes nothing by itself";
    page().FitChannels();
    EXPECT_FALSE(page().FitOffered());
    Click(WaveformPage::kStopId);
    Click(WaveformPage::kStartId);
    ASSERT_TRUE(WaitFor([&] { return graph().FindLine(0)->points.size() >= 50; }));
    EXPECT_FALSE(page().FitOffered()) << "once since the program started";
    Click(WaveformPage::kStopId);
}

TEST_F(WaveformScopeFitTest, ReadoutAxisAndLegendSpeakTheChannelsUnit) {
    Fill();
    ASSERT_TRUE(graph().lineLabel);
    const auto label = graph().lineLabel(0);
    ASSERT_TRUE(label.has_value());
    EXPECT_EQ(label->name, u"速度"_s);
    EXPECT_EQ(label->unit, u"rpm"_s);
    EXPECT_DOUBLE_EQ(label->scale, 0.1);
    EXPECT_EQ(AxisNumberText(862 * 0.1, 1e-6), u"86.2"_s);
    EXPECT_EQ(AxisNumberText(200, 100), u"200"_s) << "no .00 on whole numbers";
    EXPECT_EQ(AxisNumberText(0.25, 0.05), u"0.25"_s);

    ScopePanel& scope = *page().Scope();
    scope.Refresh();
    auto* legend1 = scope.findChild<QCheckBox*>(u"scopeLegend1"_s);
    auto* legend2 = scope.findChild<QCheckBox*>(u"scopeLegend2"_s);
    ASSERT_NE(legend1, nullptr);
    EXPECT_TRUE(legend1->text().startsWith(u"速度 [rpm]"_s)) << legend1->text().toStdString();
    EXPECT_TRUE(legend1->text().endsWith(u"2000 rpm/格"_s)) << legend1->text().toStdString();
    // The legend and the graph menu's check marks are one state.
    legend2->setChecked(false);
    EXPECT_FALSE(graph().FindLine(1)->visible);
    EXPECT_FALSE(graph().IsMenuChecked(graph_cmd::kShowChannel2));
    graph()
        .ContextMenu()
        ->findChild<QAction*>(QString::number(graph_cmd::kShowChannel2))
        ->trigger();
    EXPECT_TRUE(graph().FindLine(1)->visible);
    EXPECT_TRUE(legend2->isChecked());
}

TEST_F(WaveformScopeFitTest, ANewRecordingClearsCursorsStepMarksAndTheTriggerFrame) {
    Fill();
    ScopePanel& scope = *page().Scope();
    scope.PlaceCursor(0, 100);
    scope.PlaceCursor(1, 600);
    scope.AnalyseStepOf(1);
    ASSERT_TRUE(scope.Overlay().BothCursorsSet());
    Click(WaveformPage::kStartId);
    ASSERT_TRUE(page().SamplingRunning());
    EXPECT_FALSE(scope.Overlay().cursors[0].set);
    EXPECT_FALSE(scope.Overlay().cursors[1].set);
    EXPECT_FALSE(scope.Overlay().step.shown);
    EXPECT_TRUE(scope.StepText().isEmpty());
    EXPECT_FALSE(scope.LastFrame().has_value());
    Click(WaveformPage::kStopId);
}

TEST_F(WaveformScopeFitTest, TheVibrationAnalysisReadsTheRecordingNowShown) {
    Fill();
    page().Scope()->PlaceCursor(0, 900);
    page().Scope()->PlaceCursor(1, 990);
    // Data of another, shorter recording under cursors left behind.
    graph().ClearPoints();
    for (int i = 0; i < 100; ++i) {
        graph().PushPoint(0, 7.0);
    }
    const auto run = RecordedRunOf(page(), 0);
    ASSERT_TRUE(run.has_value()) << "cursors outside the data fall back to its last second";
    EXPECT_EQ(run->values.size(), 100u);
    EXPECT_EQ(run->values.front(), 7.0);
}

TEST_F(WaveformScopeFitTest, ScopeKeysWorkWhereverThePageHasTheFocus) {
    Fill();
    page().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page_.get()));
    // The focus on the stop button, not on the graph.
    QWidget* stop = page().Control(WaveformPage::kStopId);
    stop->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return stop->hasFocus(); }));
    QTest::keyClick(stop, Qt::Key_F);
    EXPECT_EQ(page().UnitsPerDivision(0), 200) << "F fits";
    QTest::keyClick(stop, Qt::Key_F4);
    EXPECT_TRUE(page().Scope()->isVisible());
    // It leaves with the page and comes back with it.
    page().hide();
    EXPECT_FALSE(page().Scope()->isVisible());
    page().show();
    EXPECT_TRUE(page().Scope()->isVisible());
    page().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page_.get()));
    page().Scope()->PlaceCursor(0, 100);
    const double before = page().Scope()->Overlay().cursors[0].t;
    stop->setFocus();
    QTest::keyClick(stop, Qt::Key_Right);
    EXPECT_GT(page().Scope()->Overlay().cursors[0].t, before);
    QTest::keyClick(stop, Qt::Key_Delete);
    EXPECT_FALSE(page().Scope()->Overlay().cursors[0].set);
}

TEST_F(WaveformScopeFitTest, ThePngHasALegendAndTheRecordingsTimeButNoReadout) {
    Fill();
    ScopePanel& scope = *page().Scope();
    const QImage plain = graph().RenderToImage();
    const QImage picture = scope.ExportImage();
    EXPECT_GT(picture.width(), plain.width()) << "the value axis beside the graph";
    EXPECT_GT(picture.height(), plain.height()) << "a strip for the legend and the time";
    // The legend's colour swatch of channel 1 lies below the graph.
    int red = 0;
    for (int y = plain.height(); y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            red += (picture.pixel(x, y) & 0xFFFFFF) == 0xFF0000;
        }
    }
    EXPECT_GT(red, 20);
    // With the mouse over the plot the picture is the same: no readout in it.
    QTest::mouseMove(&graph(), QPoint((graph().plot.left + graph().plot.right) / 2,
                                      (graph().plot.top + graph().plot.bottom) / 2));
    EXPECT_EQ(scope.ExportImage(), picture);
}

}  // namespace
}  // namespace waveform_test

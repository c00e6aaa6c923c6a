// The scope tools of the waveform page: cursors placed by mouse and moved by
// keys with their readout, measurements, step marks, the reference trace,
// exports, and the trigger on a recorded move of the simulated drive.
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QRegularExpression>
#include <QTableWidget>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>

#include "graph/push_graph.h"
#include "ui/waveform/scope_panel.h"
#include "waveform_test_util.h"

using namespace Qt::StringLiterals;

namespace waveform_test {
namespace {

std::string ReadText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int CountColor(const QImage& img, QRgb color) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            n += (img.pixel(x, y) & 0xFFFFFF) == (color & 0xFFFFFF);
        }
    }
    return n;
}

class WaveformScopeTest : public WaveformPageTest {
protected:
    // Channel 1: 20 Hz sine of amplitude 3000 at a 1 ms period; channel 2: a
    // first-order step of 0 -> 8000 at 500 ms (time constant 40 ms). 2000 points,
    // all in view. Channels 3 and 4 hidden.
    void Fill() {
        Select(1, kCounter);
        PushGraph& g = graph();
        g.ClearPoints();
        for (int i = 0; i < 2000; ++i) {
            const double t = i + 1.0;
            g.PushPoint(0, std::round(3000 * std::sin(2 * std::numbers::pi * 20 * t / 1000)));
            g.PushPoint(1, t < 500 ? 0 : std::round(8000 * (1 - std::exp(-(t - 500) / 40))));
        }
        g.FindLine(2)->visible = false;
        g.FindLine(3)->visible = false;
        g.viewXMin = g.homeXMin = 0;
        g.viewXMax = g.homeXMax = 2000;
        g.RenderToImage();  // lays out the plot rectangle
    }
    QString Cell(QTableWidget* t, int row, int col) {
        auto* item = t->item(row, col);
        return item != nullptr ? item->text() : QString();
    }
    void MiddleClickAt(double x, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        const QPoint p(graph().XToPixel(x), (graph().plot.top + graph().plot.bottom) / 2);
        QTest::mouseClick(&graph(), Qt::MiddleButton, mods, p + graph().ClientRect().topLeft());
    }
};

// Before a first recording the legend's boxes were blank; they name the
// channels chosen, and follow a change of choice.
TEST_F(WaveformScopeTest, TheLegendNamesTheChosenChannelsBeforeAnyRecording) {
    ScopePanel& scope = *page().Scope();
    scope.ShowDocked();
    auto legend = [&scope](int k) {
        return scope.findChild<QCheckBox*>(u"scopeLegend%1"_s.arg(k))->text();
    };
    Select(0, kSpeed);
    EXPECT_TRUE(legend(1).startsWith(u"速度"_s)) << legend(1).toStdString();
    Select(0, kCounter);
    EXPECT_TRUE(legend(1).startsWith(u"计数"_s)) << legend(1).toStdString();
    for (int k = 2; k <= 4; ++k) {
        EXPECT_FALSE(legend(k).isEmpty()) << k;
    }
}

TEST_F(WaveformScopeTest, CursorsByMouseAndKeysFillTheReadout) {
    Fill();
    ScopePanel& scope = *page().Scope();
    MiddleClickAt(100);
    MiddleClickAt(600, Qt::ShiftModifier);
    ASSERT_TRUE(scope.Overlay().BothCursorsSet());
    EXPECT_TRUE(scope.isVisible()) << "placing a cursor opens the tools";
    // Snapped to sample times near the clicks.
    const double t1 = scope.Overlay().cursors[0].t;
    const double t2 = scope.Overlay().cursors[1].t;
    EXPECT_NEAR(t1, 100, 3);
    EXPECT_NEAR(t2, 600, 3);
    EXPECT_EQ(t1, std::round(t1));

    // Cursor 2 is active: Right moves it one sample, Shift+Right ten; 1 picks cursor 1.
    graph().setFocus();
    QTest::keyClick(&graph(), Qt::Key_Right);
    QTest::keyClick(&graph(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(scope.Overlay().cursors[1].t, t2 + 11);
    QTest::keyClick(&graph(), Qt::Key_1);
    QTest::keyClick(&graph(), Qt::Key_Left);
    EXPECT_EQ(scope.Overlay().cursors[0].t, t1 - 1);

    scope.PlaceCursor(0, 100);
    scope.PlaceCursor(1, 112.5);  // between samples: the nearest is taken
    QTableWidget* r = scope.ReadoutTable();
    EXPECT_EQ(Cell(r, 0, 1), "100");
    EXPECT_EQ(Cell(r, 0, 3), "13") << "112.5 snaps to 113";
    EXPECT_EQ(Cell(r, 1, 3), QString::fromStdString(FormatPlain(1000.0 / 13)));
    // Sine row: values at 100 and 113 ms and their difference, as the samples hold them.
    const double v1 = std::round(3000 * std::sin(2 * std::numbers::pi * 20 * 100 / 1000));
    const double v2 = std::round(3000 * std::sin(2 * std::numbers::pi * 20 * 113 / 1000));
    EXPECT_EQ(Cell(r, 2, 0), "速度");
    EXPECT_EQ(Cell(r, 2, 1).toDouble(), v1);
    EXPECT_EQ(Cell(r, 2, 2).toDouble(), v2);
    EXPECT_EQ(Cell(r, 2, 3).toDouble(), v2 - v1);

    // The cursors are drawn in yellow; the graph's own readout is unchanged.
    EXPECT_GT(CountColor(graph().RenderToImage(), qRgb(255, 255, 0)), 100);
    QTest::keyClick(&graph(), Qt::Key_Delete);
    EXPECT_FALSE(scope.Overlay().cursors[0].set);
    EXPECT_EQ(CountColor(graph().RenderToImage(), qRgb(255, 255, 0)), 0);
}

TEST_F(WaveformScopeTest, MeasurementsBetweenCursorsOrOverTheWindow) {
    Fill();
    ScopePanel& scope = *page().Scope();
    scope.Refresh();
    QTableWidget* m = scope.MeasureTable();
    ASSERT_EQ(m->rowCount(), 2);
    // Over the whole window: the sine's 40 whole periods; its extremes as sampled.
    double lo = 0, hi = 0;
    for (int i = 1; i <= 2000; ++i) {
        const double v = std::round(3000 * std::sin(2 * std::numbers::pi * 20 * i / 1000));
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_EQ(Cell(m, 0, 1).toDouble(), lo);
    EXPECT_EQ(Cell(m, 0, 2).toDouble(), hi);
    EXPECT_EQ(Cell(m, 0, 3).toDouble(), hi - lo);
    EXPECT_NEAR(Cell(m, 0, 4).toDouble(), 0.0, 1.0);
    EXPECT_NEAR(Cell(m, 0, 5).toDouble(), 3000 / std::sqrt(2.0), 1.0);
    EXPECT_NEAR(Cell(m, 0, 6).toDouble(), 20.0, 0.01);
    EXPECT_NEAR(Cell(m, 0, 7).toDouble(), 3000.0, 15.0);

    // Between cursors before the step, the step channel is flat zero.
    scope.PlaceCursor(0, 10);
    scope.PlaceCursor(1, 400);
    EXPECT_EQ(Cell(m, 1, 1), "0");
    EXPECT_EQ(Cell(m, 1, 3), "0");
    EXPECT_EQ(Cell(m, 1, 6), "-");
}

TEST_F(WaveformScopeTest, StepResponseIsReadAndMarked) {
    Fill();
    ScopePanel& scope = *page().Scope();
    scope.PlaceCursor(0, 400);
    scope.PlaceCursor(1, 2000);
    const QImage before = graph().RenderToImage();
    scope.AnalyseStepOf(1);
    const StepMarks& marks = scope.Overlay().step;
    ASSERT_TRUE(marks.shown);
    EXPECT_NEAR(marks.response.riseTime, 40 * std::log(9.0), 1.0);
    EXPECT_NEAR(marks.response.settlingTime, 500 + 40 * std::log(50.0), 1.5);
    // One figure a line, in Chinese, each with its unit.
    EXPECT_TRUE(scope.StepText().contains(
        QRegularExpression(u"^上升时间 [0-9.]+ ms$"_s, QRegularExpression::MultilineOption)))
        << scope.StepText().toStdString();
    EXPECT_FALSE(scope.StepText().contains(u"_ms"_s));
    EXPECT_NE(graph().RenderToImage(), before) << "the points are marked";

    scope.PlaceCursor(1, 450);  // flat part only
    scope.AnalyseStepOf(1);
    EXPECT_FALSE(scope.Overlay().step.shown);
    EXPECT_TRUE(scope.StepText().startsWith(u"范围内没有阶跃"_s));
}

TEST_F(WaveformScopeTest, ReferenceTraceAndDifference) {
    Fill();
    ScopePanel& scope = *page().Scope();
    scope.KeepCurrentAsReference();
    // The live sine moves up by 500: the faded reference stays where it was.
    PushGraph& g = graph();
    g.ClearPoints();
    for (int i = 0; i < 2000; ++i) {
        const double t = i + 1.0;
        g.PushPoint(0, 500 + std::round(3000 * std::sin(2 * std::numbers::pi * 20 * t / 1000)));
    }
    g.viewXMin = 0;
    g.viewXMax = 2000;
    for (int k = 0; k < 4; ++k) {
        g.FindLine(k)->viewMin = -5000;
        g.FindLine(k)->viewMax = 5000;
    }
    // Faded red: two fifths of red over the background (64, 128, 128).
    const QRgb faded = qRgb((2 * 255 + 3 * 64) / 5, (3 * 128) / 5, (3 * 128) / 5);
    EXPECT_GT(CountColor(g.RenderToImage(), faded), 200);

    scope.SetDifferenceChannel(0);
    PushGraphModel& ref = scope.Overlay().ReferenceView(g);
    const PushGraphLine* diff = ref.FindLine(ScopeOverlay::kDifferenceLineId);
    ASSERT_NE(diff, nullptr);
    ASSERT_EQ(diff->points.size(), 2000u);
    for (std::size_t i = 0; i < 2000; i += 97) {
        EXPECT_EQ((*diff).points[i], 500.0);
    }

    scope.SetDifferenceChannel(-1);
    EXPECT_EQ(scope.Overlay().ReferenceView(g).FindLine(ScopeOverlay::kDifferenceLineId), nullptr);
}

TEST_F(WaveformScopeTest, CsvOfTheWholeRecordingOrTheVisibleRangeAndPng) {
    Fill();
    ScopePanel& scope = *page().Scope();
    const auto dir = fixture_->dir();
    const QString all = QString::fromStdString((dir / "all.csv").string());
    const QString visible = QString::fromStdString((dir / "visible.csv").string());
    const QString png = QString::fromStdString((dir / "graph.png").string());
    ASSERT_TRUE(scope.ExportCsv(all, false));
    graph().viewXMin = 100;
    graph().viewXMax = 110;
    ASSERT_TRUE(scope.ExportCsv(visible, true));
    const std::string a = ReadText(dir / "all.csv");
    EXPECT_EQ(a.substr(0, a.find('\n')), "time_ms,速度,计数");
    EXPECT_EQ(std::count(a.begin(), a.end(), '\n'), 2001);
    const std::string v = ReadText(dir / "visible.csv");
    EXPECT_EQ(std::count(v.begin(), v.end(), '\n'), 12);
    EXPECT_NE(v.find("\n100,"), std::string::npos);
    EXPECT_NE(v.find("\n110,"), std::string::npos);

    ASSERT_TRUE(scope.ExportPng(png));
    QImage img;
    ASSERT_TRUE(img.load(png, "PNG"));
    // The graph with its value axis beside it, and below it a strip with the
    // legend and the recording's time.
    EXPECT_GT(img.width(), graph().RenderToImage().width());
    EXPECT_GT(img.height(), graph().RenderToImage().height());

    EXPECT_FALSE(
        scope.ExportCsv(QString::fromStdString((dir / "no/such/dir.csv").string()), false));
    ASSERT_EQ(prompts_.messages.size(), 1u);
}

// The drive records its speed while standing still, then jogs: a single rising
// trigger at 500 rpm with 25 % pre-trigger holds the window of the start.
TEST_F(WaveformScopeTest, SingleTriggerHoldsTheStartOfARecordedMove) {
    ScopePanel& scope = *page().Scope();
    scope.SetTrigger(TriggerMode::Single, 0, TriggerEdge::Rising, 500.0, 25);
    // Armed while the page does not sample: it says so instead of waiting.
    EXPECT_TRUE(scope.TriggerStatus().startsWith(u"未在采样"_s))
        << scope.TriggerStatus().toStdString();
    Click(WaveformPage::kStartId);
    ASSERT_TRUE(page().SamplingRunning());
    ASSERT_TRUE(WaitFor([&] { return graph().FindLine(0)->points.size() >= 400; }));
    EXPECT_EQ(scope.TriggerStatus(), u"等待触发"_s);
    EXPECT_FALSE(scope.LastFrame().has_value()) << "standing still: no trigger";
    drive().SetHolding(5, 1500);  // JOG speed, rpm
    drive().SetHolding(6, 200);   // acceleration time, ms
    drive().SetHolding(61165, 1);
    ASSERT_TRUE(WaitFor([&] { return scope.LastFrame().has_value(); }));
    const TriggerFrame frame = *scope.LastFrame();
    ASSERT_TRUE(frame.triggered);
    const PushGraphLine& speed = *graph().FindLine(0);
    ASSERT_GE(frame.trigger, 250u);
    EXPECT_LT(speed.points[frame.trigger - 1], 500.0);
    EXPECT_GE(speed.points[frame.trigger], 500.0);
    EXPECT_EQ(frame.first, frame.trigger - 250);
    const double step = graph().xStep;
    EXPECT_EQ(graph().viewXMin, static_cast<double>(frame.first) * step);
    EXPECT_EQ(graph().viewXMax - graph().viewXMin, 1000 * step);
    EXPECT_TRUE(scope.TriggerStatus().startsWith(u"已触发于"_s))
        << scope.TriggerStatus().toStdString();

    // Recording goes on; the display holds at the first trigger through the
    // page's refresh ticks.
    const double held = graph().viewXMin;
    ASSERT_TRUE(WaitFor([&] { return speed.points.size() >= frame.first + 2500; }));
    // At a 1 ms period these samples take longer than a refresh period.
    ASSERT_TRUE(WaitFor([&] { return speed.points.size() >= frame.first + 3200; }));
    EXPECT_EQ(graph().viewXMin, held);
    Click(WaveformPage::kStopId);
    drive().SetHolding(61165, 0);
}

}  // namespace
}  // namespace waveform_test

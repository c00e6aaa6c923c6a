// The scope panel's picture as a report would show it: the value axis beside
// the plot in the active channel's unit, time labels that do not run into
// each other, and marker labels that never cover one another.
#include <QImage>
#include <cmath>

#include "graph/label_place.h"
#include "graph/push_graph.h"
#include "ui/waveform/scope_panel.h"
#include "waveform_test_util.h"

using namespace Qt::StringLiterals;

namespace waveform_test {
namespace {

void ExpectApart(const std::vector<QRect>& rects) {
    for (std::size_t i = 0; i < rects.size(); ++i) {
        for (std::size_t j = i + 1; j < rects.size(); ++j) {
            EXPECT_FALSE(rects[i].intersects(rects[j]))
                << i << " (" << rects[i].x() << "," << rects[i].y() << ") and " << j << " ("
                << rects[j].x() << "," << rects[j].y() << ")";
        }
    }
}

int CountDark(const QImage& img, const QRect& r) {
    int n = 0;
    for (int y = std::max(0, r.top()); y <= std::min(img.height() - 1, r.bottom()); ++y) {
        for (int x = std::max(0, r.left()); x <= std::min(img.width() - 1, r.right()); ++x) {
            n += qGray(img.pixel(x, y)) < 80;
        }
    }
    return n;
}

TEST(LabelPlace, EachLabelMovesTheLeastItMustAndNoneCoversAnother) {
    const struct {
        const char* what;
        std::vector<LabelBox> wanted;
        std::vector<int> ys;  // where each ends up
    } cases[] = {
        {"apart: all stay", {{0, 10, 30, 12}, {0, 40, 30, 12}}, {10, 40}},
        {"same place: below, then above",
         {{0, 50, 30, 12}, {0, 50, 30, 12}, {0, 50, 30, 12}},
         {50, 62, 38}},
        {"side by side: both stay", {{0, 10, 30, 12}, {40, 10, 30, 12}}, {10, 10}},
        {"close, at the bottom: up", {{0, 88, 30, 12}, {0, 90, 30, 12}}, {88, 76}},
        {"close, at the top: down", {{5, 0, 20, 12}, {10, 2, 20, 12}}, {0, 12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<LabelBox> placed = PlaceLabels(c.wanted, 0, 100);
        ASSERT_EQ(placed.size(), c.wanted.size());
        for (std::size_t i = 0; i < placed.size(); ++i) {
            EXPECT_EQ(placed[i].y, c.ys[i]) << i;
            EXPECT_EQ(placed[i].x, c.wanted[i].x) << "moved up or down only";
            for (std::size_t j = 0; j < i; ++j) {
                EXPECT_FALSE(placed[i].Intersects(placed[j])) << i << " " << j;
            }
        }
    }
}

class WaveformScopeExportTest : public WaveformPageTest {
protected:
    void SetUp() override {
        WaveformPageTest::SetUp();
        auto& speed = theApp().cfg.waveformVariables[kSpeed].columns;
        speed[3] = u"rpm";
        speed[4] = u"0.1";
    }
    // Four channels around the same level, so their markers ask for one place.
    void Fill() {
        Select(0, kSpeed);
        Select(1, kCounter);
        PushGraph& g = graph();
        g.ClearPoints();
        for (int i = 0; i < 1000; ++i) {
            g.PushPoint(0, 1500 + 40 * std::sin(i / 30.0));
            g.PushPoint(1, 300 * std::sin(i / 50.0));
            g.PushPoint(2, 100 * std::sin(i / 70.0));
            g.PushPoint(3, 0);
        }
        g.viewXMin = g.homeXMin = 0;
        g.viewXMax = g.homeXMax = 1000;
        g.RenderToImage();
    }
};

TEST_F(WaveformScopeExportTest, ThePictureCarriesTheValueAxisInTheChannelsUnitBesideThePlot) {
    Fill();
    page().FitChannels();  // speed: 200 raw a division, that is 20 rpm
    ScopePanel& scope = *page().Scope();
    const QImage picture = scope.ExportImage();
    EXPECT_EQ(scope.ExportAxisTitle(), u"速度 [rpm]"_s);
    const auto& labels = scope.ExportAxisLabels();
    ASSERT_EQ(labels.size(), 11u) << "one a grid line";
    // From the top of the fitted window to its bottom, 20 rpm a division.
    const PushGraphLine& speed = *graph().FindLine(0);
    EXPECT_EQ(labels.front().text, AxisNumberText(speed.viewMax * 0.1, 20));
    EXPECT_EQ(labels.back().text, AxisNumberText(speed.viewMin * 0.1, 20));
    EXPECT_DOUBLE_EQ(labels[0].text.toDouble() - labels[1].text.toDouble(), 20.0);
    const int plotLeft = picture.width() - graph().ClientRect().width();
    std::vector<QRect> rects;
    for (const auto& label : labels) {
        SCOPED_TRACE(label.text.toStdString());
        EXPECT_LT(label.rect.right(), plotLeft) << "beside the graph, not over its data";
        EXPECT_TRUE(picture.rect().contains(label.rect));
        EXPECT_GT(CountDark(picture, label.rect), 5) << "drawn, dark on white";
        rects.push_back(label.rect);
    }
    ExpectApart(rects);
    // Top to bottom in step with the grid lines.
    const double pitch = double(graph().plot.bottom - graph().plot.top) / 10;
    EXPECT_NEAR(labels[5].rect.center().y() - labels[0].rect.center().y(), 5 * pitch, 2);
    // The value axis follows the channel whose rulers are shown.
    graph().OnCommand(graph_cmd::kChannelRuler1 + 1);
    scope.ExportImage();
    EXPECT_EQ(scope.ExportAxisTitle(), u"计数"_s);
    EXPECT_EQ(scope.ExportAxisLabels().front().text,
              AxisNumberText(graph().FindLine(1)->viewMax, 100));
}

TEST_F(WaveformScopeExportTest, MarkerLabelsNeverCoverOneAnother) {
    Fill();
    ScopePanel& scope = *page().Scope();
    // Two cursors one sample apart, a step's marks, and four channel markers
    // asking for the same height (every channel's zero in the middle).
    scope.PlaceCursor(0, 500);
    scope.PlaceCursor(1, 501);
    scope.AnalyseStepOf(1);
    const QImage picture = scope.ExportImage();
    const std::vector<QRect> rects = scope.LabelRects();
    ASSERT_GE(rects.size(), 6u) << "C1, C2 and the four markers";
    ExpectApart(rects);
    // The same on the screen's graph, at the size the test window gives it.
    graph().RenderToImage();
    ExpectApart(scope.LabelRects());
}

TEST_F(WaveformScopeExportTest, TimeLabelsOfALongRecordingOnANarrowGraphStayApart) {
    Fill();
    PushGraph& g = graph();
    for (const auto& [from, to] : {std::pair{100000.0, 105000.0}, std::pair{0.0, 1000.0}}) {
        g.viewXMin = from;
        g.viewXMax = to;
        g.resize(300, g.height());
        ScopePanel& scope = *page().Scope();
        scope.ExportImage();
        const auto& times = g.TimeLabelRects();
        ASSERT_GE(times.size(), 2u) << from;
        std::vector<QRect> spaced;
        for (const QRect& r : times) {
            spaced.push_back(r.adjusted(-2, 0, 2, 0));
        }
        ExpectApart(spaced);
    }
}

}  // namespace
}  // namespace waveform_test

// The cam curve graph: grid, labels, curves, the exclusive-or cursor marker and
// the cursor notification.

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QSignalSpy>
#include <QTest>
#include <vector>

#include "graph/cam_curve_graph.h"
#include "graph/graph_paint_util.h"
#include "graph_test_util.h"

using namespace graph_test;

namespace {

const QColor kYellow(255, 255, 224);
const QColor kGrey(128, 128, 128);
const QColor kRed(255, 0, 0);
const QColor kPurple(128, 0, 128);

// 600 x 400: plot 30..480 x 32..352, columns 37.5 wide, rows 80 high.
class CamGraph : public ::testing::Test {
protected:
    void SetUp() override {
        g.resize(600, 400);
        g.backgroundColor = MakeColorRef(255, 255, 224);
        std::vector<FunSamplePt> s;
        for (int a = 0; a <= 360; ++a) {
            s.push_back({double(a), double(a)});  // position 0..360, speed 1
        }
        g.ClearCurves();
        g.SetCurve(s);
        g.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    }
    CamCurveGraph g;
};

}  // namespace

TEST_F(CamGraph, GridOnlyWithoutACurve) {
    g.showPosition = g.showSpeed = true;
    QSignalSpy spy(&g, &CamCurveGraph::cursorAngleChanged);
    Move(&g, QPoint(200, 200));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(g.markerShown);
    const QImage img = g.RenderToImage();
    EXPECT_EQ(g.plot, (PlotRect{30, 32, 480, 352}));
    for (int i = 0; i <= 12; ++i) {
        const int x = static_cast<int>(30 + i * 37.5);
        EXPECT_EQ(CountInColumn(img, x, 32, 352, kGrey), 321) << x;
    }
    EXPECT_EQ(CountInRow(img, 32, 30, 480, kGrey), 451);
    EXPECT_EQ(CountInRow(img, 352, 30, 480, kGrey), 451);
    for (int y : {112, 192, 272}) {
        const int dots = CountInRow(img, y, 31, 479, kGrey);
        EXPECT_GT(dots, 100) << y;
        EXPECT_LT(dots, 440) << y << " dotted";
    }
    EXPECT_EQ(CountInRect(img, img.rect(), Qt::black), 0) << "no labels";
    EXPECT_EQ(CountInRect(img, img.rect(), kRed), 0);
    EXPECT_TRUE(Is(img, 599, 399, kYellow));
}

TEST_F(CamGraph, LabelsAndCurves) {
    g.hasCurve = true;
    g.showPosition = true;
    g.showSpeed = true;
    const QImage img = g.RenderToImage();
    const QFontMetrics angles(GraphFont(kTenPointPixels));
    const int cy = angles.height();
    // Angle labels in black below the plot, the last one pulled inside.
    const int w360 = angles.horizontalAdvance(QStringLiteral("360"));
    const int x360 = g.AngleLabelX(12, w360);
    EXPECT_GT(CountInRect(img, QRect(x360, 352 + cy / 2, w360, cy), Qt::black), 10);
    EXPECT_GT(CountInRect(img, QRect(0, 352 + cy / 2, 40, cy), Qt::black), 5);
    EXPECT_EQ(CountInRect(img, QRect(0, 0, 600, 352), Qt::black), 0);
    // Position labels above each grid line, speed labels below, right of the plot.
    const QFontMetrics values(GraphFont(kNinePointPixels));
    const int vh = values.height();
    for (int j = 0; j <= 4; ++j) {
        const int line = 32 + 80 * j;
        EXPECT_GT(CountInRect(img, QRect(481, line - vh, 119, vh), kRed), 10) << j;
        EXPECT_GT(CountInRect(img, QRect(481, line, 119, vh), kPurple), 10) << j;
    }
    // The position curve runs corner to corner; speed 1 sits low in 1..100.
    EXPECT_TRUE(Is(img, 30, 352, kRed) || Is(img, 31, 351, kRed));
    EXPECT_TRUE(Is(img, 255, 192, kRed));
    const int speedRow = 352;  // speed 1 is the bottom of 1..100
    EXPECT_TRUE(Is(img, 300, speedRow, kPurple));
}

TEST_F(CamGraph, HiddenCurvesLeaveOnlyAngleLabels) {
    g.hasCurve = true;
    Move(&g, QPoint(255, 100));
    const QImage img = g.RenderToImage();
    EXPECT_EQ(CountInRect(img, img.rect(), kRed), 0);
    EXPECT_EQ(CountInRect(img, img.rect(), kPurple), 0);
    EXPECT_EQ(CountInRect(img, QRect(0, 0, 600, 352), Qt::black), 0) << "no marker";
    EXPECT_GT(CountInRect(img, QRect(0, 353, 600, 47), Qt::black), 20);
}

TEST_F(CamGraph, CursorReportsAnglesAndMovesTheMarker) {
    g.hasCurve = true;
    g.showPosition = true;
    QSignalSpy spy(&g, &CamCurveGraph::cursorAngleChanged);
    Move(&g, QPoint(30, 300));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(spy.at(0).at(1).toDouble(), 360.0 / 450.0);
    Move(&g, QPoint(255, 100));
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(0).toDouble(), 180.0);
    EXPECT_TRUE(g.markerShown);

    // Marker: an X of exclusive-or lines around (255, 192), black on the background.
    QImage img = g.RenderToImage();
    // (The rising curve itself runs along the other stroke's upper half.)
    for (const QPoint d : {QPoint(-3, -3), QPoint(-2, -2), QPoint(3, 3), QPoint(2, 2),
                           QPoint(-3, 3), QPoint(-2, 2)}) {
        EXPECT_TRUE(Is(img, 255 + d.x(), 192 + d.y(), Qt::black)) << d.x() << "," << d.y();
    }
    EXPECT_FALSE(Is(img, 255, 192, Qt::black)) << "the crossing is drawn twice, so restored";
    // Leaving the plot leaves the marker; moving inside moves it.
    Move(&g, QPoint(590, 100));
    EXPECT_EQ(spy.count(), 2);
    img = g.RenderToImage();
    EXPECT_TRUE(Is(img, 252, 195, Qt::black));
    Move(&g, QPoint(105, 100));  // angle 60
    img = g.RenderToImage();
    EXPECT_TRUE(Is(img, 252, 195, kYellow)) << "old marker gone";
    const CamPixel p = g.MapPosition(60, 60);
    EXPECT_TRUE(Is(img, p.x - 3, p.y + 3, Qt::black));
    // Hiding the curve hides its marker.
    g.showPosition = false;
    img = g.RenderToImage();
    EXPECT_TRUE(Is(img, p.x - 3, p.y + 3, kYellow));
}

TEST_F(CamGraph, AFrameHandedOutKeepsItsPixelsWhenTheGraphPaintsAgain) {
    g.hasCurve = true;
    g.showPosition = true;
    Move(&g, QPoint(255, 100));
    const QImage frame = g.RenderToImage();
    const QImage expected = frame.copy();
    Move(&g, QPoint(105, 100));
    g.showSpeed = true;
    const QImage next = g.RenderToImage();
    EXPECT_NE(next, expected);
    EXPECT_EQ(frame, expected);
}

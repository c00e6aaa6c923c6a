// Pictures of the push graph rendered offscreen, checked pixel by pixel.

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

#include "graph/graph_paint_util.h"
#include "graph/push_graph.h"
#include "graph/spectrum_graph.h"
#include "graph_test_util.h"

using namespace graph_test;

namespace {

// Several tests set the grid to this same 64, 128, 128, so the grid dots vanish into the
// background and colour counts see only lines, rulers and texts.
const QColor kBack(64, 128, 128);
const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);

// 1000 x 800 without axes: plot 10..990 x 8..792. With x 0..980 one step is one
// pixel (x = 0 at column 10); with y -392..392 one unit is one pixel (0 at row 400).
class PushGraphPaint : public ::testing::Test {
protected:
    void SetUp() override {
        g.resize(1000, 800);
        g.ClearPoints();
        g.homeXMin = g.viewXMin = 0;
        g.homeXMax = g.viewXMax = 980;
        // The line has to be added before FindLine can return it. It is red by default, which is
        // why most scans below look for kRed.
        g.AddLine(0, MakeColorRef(255, 0, 0));
        auto& l = *g.FindLine(0);
        l.homeMin = l.viewMin = -392;
        l.homeMax = l.viewMax = 392;
    }
    PushGraph g;
};

}  // namespace

TEST_F(PushGraphPaint, FrameAndDottedGrid) {
    const QImage img = g.RenderToImage();
    ASSERT_EQ(img.size(), QSize(1000, 800));
    EXPECT_EQ(g.plot, (PlotRect{10, 8, 990, 792}));
    EXPECT_TRUE(Is(img, 0, 0, kBack));
    EXPECT_TRUE(Is(img, 999, 799, kBack));
    // Solid frame on all four edges.
    EXPECT_EQ(CountInColumn(img, 10, 8, 792, Qt::white), 785);
    // Both ends are counted: rows 8 to 792 are 785 pixels and columns 10 to 990 are 981, so one
    // missing frame pixel fails the test.
    EXPECT_EQ(CountInColumn(img, 990, 8, 792, Qt::white), 785);
    EXPECT_EQ(CountInRow(img, 8, 10, 990, Qt::white), 981);
    EXPECT_EQ(CountInRow(img, 792, 10, 990, Qt::white), 981);
    // Columns 9 and 991 touch the frame from outside. White there would mean a frame wider than
    // one pixel, or grid dots leaving the plot.
    EXPECT_EQ(CountInColumn(img, 9, 0, 799, Qt::white), 0);
    EXPECT_EQ(CountInColumn(img, 991, 0, 799, Qt::white), 0);
    // Dotted grid: 98 pixels per column division, 78.4 per row division (rounded).
    for (int a = 1; a < 10; ++a) {
        const int x = 10 + 98 * a;
        const int dots = CountInColumn(img, x, 9, 791, Qt::white);
        // The scan covers 783 rows, so the two bounds separate a dotted line from a missing one
        // and from a solid one.
        EXPECT_GT(dots, 150) << x;
        EXPECT_LT(dots, 700) << x << " dotted, not solid";
        // The column beside a grid line still crosses the nine horizontal grid rows, which can add
        // up to nine white dots. The limit of 20 leaves room for those but not for a second dotted
        // line.
        EXPECT_LT(CountInColumn(img, x + 1, 9, 791, Qt::white), 20) << x + 1;
    }
    // These are 8 + 78.4 * k, rounded: 86.4 gives 86, 164.8 gives 165, 713.6 gives 714.
    for (int row : {86, 165, 243, 322, 400, 478, 557, 635, 714}) {
        const int dots = CountInRow(img, row, 11, 989, Qt::white);
        EXPECT_GT(dots, 150) << row;
        EXPECT_LT(CountInRow(img, row + 1, 11, 989, Qt::white), 20) << row + 1;
    }
}

TEST_F(PushGraphPaint, LinePixelsAtTheirCoordinates) {
    // A ramp: point i (x = i + 1) has value i - 300, so it sits at column 11 + i,
    // row 400 - (i - 300).
    for (int i = 0; i < 1000; ++i) {
        g.PushPoint(0, i - 300.0);
    }
    g.gridColor = MakeColorRef(64, 128, 128);  // grid invisible, only the line
    const QImage img = g.RenderToImage();
    // For i = 0 the pixel is column 11, row 700; for i = 650 it is column 661, row 50. All five
    // points lie inside the plot, so clipping plays no part here.
    for (int i : {0, 100, 300, 500, 650}) {
        EXPECT_TRUE(Is(img, 11 + i, 400 - (i - 300), kRed)) << i;
    }
    // Rows above the top edge are never touched; the ramp is cut at the top.
    const Span top = ColumnSpan(img, 11 + 692, kRed);
    // Point 692 has the value 392, exactly the view's maximum, so it lands on row 400 - 392 = 8.
    // Later points are higher and must leave nothing above that row.
    EXPECT_FALSE(top.empty());
    EXPECT_EQ(top.lo, 8);
    for (int x = 0; x < 1000; ++x) {
        const Span s = ColumnSpan(img, x, kRed);
        // The column limits hold only where red was found. Without this test, every blank column
        // left of 10 or right of 990 would fail.
        if (!s.empty()) {
            EXPECT_GE(s.lo, 8) << x;
            EXPECT_LE(s.hi, 792) << x;
            EXPECT_GE(x, 10);
            EXPECT_LE(x, 990);
        }
    }
    EXPECT_TRUE(Is(img, 11 + 692, 8, kRed)) << "the cut point lies on the top edge";
}

TEST_F(PushGraphPaint, ClippingAtTheLeftAndRightEdges) {
    for (int i = 0; i < 3000; ++i) {
        g.PushPoint(0, (i % 2) ? 100.0 : -100.0);
    }
    // Points sit at whole x values, so the half step puts each plot edge midway between two
    // points. A segment therefore crosses each edge and has to be cut there, not dropped. The
    // width stays 980, one pixel per step.
    g.viewXMin = 500.5;
    g.viewXMax = 1480.5;
    g.gridColor = MakeColorRef(64, 128, 128);
    const QImage img = g.RenderToImage();
    EXPECT_FALSE(ColumnSpan(img, 10, kRed).empty()) << "cut at the left edge";
    EXPECT_FALSE(ColumnSpan(img, 990, kRed).empty()) << "cut at the right edge";
    // Columns directly beside the plot and at the picture's borders must stay free of red,
    // although the data runs on far past both edges.
    for (int x : {0, 5, 9, 991, 995, 999}) {
        EXPECT_TRUE(ColumnSpan(img, x, kRed).empty()) << x;
    }
}

TEST_F(PushGraphPaint, HiddenLinesAndSinglePointsDrawNothing) {
    g.PushPoint(0, 10);
    g.gridColor = MakeColorRef(64, 128, 128);
    QImage img = g.RenderToImage();
    EXPECT_EQ(CountInRect(img, img.rect(), kRed), 0) << "a single point draws no line";
    g.PushPoint(0, 10);
    // Three equal points now make a flat line at row 390, so the zero count before came from
    // having one point, not from the colour or the view.
    g.PushPoint(0, 10);
    img = g.RenderToImage();
    EXPECT_GT(CountInRect(img, img.rect(), kRed), 0);
    // The points stay in place; only the flag changes between this picture and the previous one,
    // so the flag alone must remove the line.
    g.FindLine(0)->visible = false;
    img = g.RenderToImage();
    EXPECT_EQ(CountInRect(img, img.rect(), kRed), 0);
}

TEST_F(PushGraphPaint, RulersAreClampedAndDrawnInRed) {
    // All four ruler positions start outside the plot. They are widget pixels, and painting writes
    // the clamped values back into the fields, which is why they are read only after the render.
    g.xRulersShown = true;
    g.xRuler1 = -40;
    g.xRuler2 = 5000;
    g.gridColor = MakeColorRef(64, 128, 128);
    g.channelRuler = 1;
    g.yRuler1 = -3;
    g.yRuler2 = 900;
    // With the line green, red can come only from the x rulers and green only from the channel
    // rulers. No points are pushed, so the line itself adds no pixels.
    g.FindLine(0)->color = MakeColorRef(0, 255, 0);
    const QImage img = g.RenderToImage();
    EXPECT_EQ(g.xRuler1, 10);
    EXPECT_EQ(g.xRuler2, 990);
    EXPECT_EQ(g.yRuler1, 8);
    EXPECT_EQ(g.yRuler2, 792);
    EXPECT_GT(CountInColumn(img, 10, 100, 700, kRed), 500);
    EXPECT_GT(CountInColumn(img, 990, 100, 700, kRed), 500);
    // The sum over the edge row and the row just inside it accepts the ruler in either place. Of
    // 801 columns scanned, more than 700 must be green.
    EXPECT_GT(CountInRow(img, 8, 100, 900, kGreen) + CountInRow(img, 9, 100, 900, kGreen), 700);
    EXPECT_GT(CountInRow(img, 792, 100, 900, kGreen) + CountInRow(img, 791, 100, 900, kGreen), 700);
    // Texts: ruler 1's value starts right of it (no room on its left), ruler 2's
    // rows end left of it (no room on its right), both above the bottom edge.
    const int h = QFontMetrics(GraphFont(kTenPointPixels)).height();
    // The rectangle starts three pixels right of the ruler at column 10, and the next one ends at
    // column 987, short of the ruler at 990. Only glyph pixels are counted, not the rulers.
    EXPECT_GT(CountInRect(img, QRect(13, 792 - h, 60, h), kRed), 10);
    EXPECT_GT(CountInRect(img, QRect(900, 792 - 3 * h, 88, 3 * h), kRed), 30);
    // Channel ruler texts at the left edge: ya and its increment below ruler 1.
    EXPECT_GT(CountInRect(img, QRect(10, 10, 60, 2 * h), kGreen), 10);
    // The height of h - 2 makes the rectangle end at row 789, above rows 791 and 792 where the
    // lower ruler may lie.
    EXPECT_GT(CountInRect(img, QRect(10, 792 - h, 60, h - 2), kGreen), 10);
}

TEST_F(PushGraphPaint, CaptureCopiesTheNextPicture) {
    // The request works once: the render that serves it clears the flag and stores the same
    // picture it returns.
    g.captureRequested = true;
    const QImage img = g.RenderToImage();
    EXPECT_FALSE(g.captureRequested);
    EXPECT_EQ(g.capturedBitmap, img);
}

TEST_F(PushGraphPaint, AFrameHandedOutKeepsItsPixelsWhileTheGraphPaintsOn) {
    for (int i = 0; i < 1000; ++i) {
        g.PushPoint(0, i - 300.0);
    }
    const QImage frame = g.RenderToImage();
    // QImage shares its pixels between copies, so a plain assignment could change along with the
    // frame. copy() makes a separate buffer to compare against.
    const QImage expected = frame.copy();
    // Another thread holds the frame and reads it while this one keeps painting
    // new pictures of a changing line.
    std::atomic<bool> painting{true};
    std::atomic<bool> changed{false};
    // The frame is captured by value, so the thread holds its own reference to the shared pixels.
    // The graph must not paint into that buffer while it is held.
    std::thread reader([frame, expected, &painting, &changed] {
        // The body runs before the flag is tested, so at least one comparison is made even if
        // painting has already ended when the thread starts.
        do {
            if (frame != expected) {
                changed = true;
            }
        } while (painting);
    });
    for (int k = 1; k <= 20; ++k) {
        g.FindLine(0)->viewMax = 392 + 10 * k;
        const QImage next = g.RenderToImage();
        // Each round changes the vertical scale, from 402 up to 592, and this check proves the new
        // picture really differs. It must not be an ASSERT: returning before join() would destroy
        // a running thread and end the program.
        EXPECT_NE(next, expected) << k;
    }
    // The flag has to be cleared before join(), or the reader would loop forever.
    painting = false;
    reader.join();
    EXPECT_FALSE(changed);
    EXPECT_EQ(frame, expected);
}

TEST_F(PushGraphPaint, ChannelMarkersAndXLabels) {
    g.showAxes = true;
    g.resize(1600, 900);
    g.xDivisions = 20;
    g.AddLine(1, MakeColorRef(0, 255, 0));
    auto& l = *g.FindLine(1);
    // Zero lies 300 of 400 units below the top of this range, hence the 0.75 used for the second
    // marker.
    l.homeMin = l.viewMin = -100;
    l.homeMax = l.viewMax = 300;
    g.viewXMin = 0;
    g.viewXMax = 1000;
    const QImage img = g.RenderToImage();
    // The coordinates below are written for exactly this plot, so a different layout stops the
    // test here.
    ASSERT_EQ(g.plot, (PlotRect{64, 45, 1520, 828}));
    const QFontMetrics fm(GraphFont(15, true));
    const int h = fm.height();
    // "L1->" centred where line 0's zero is drawn (the middle), "L2->" at 3/4.
    const int w1 = fm.horizontalAdvance(QStringLiteral("L1->"));
    EXPECT_GT(CountInRect(img, QRect(64 - w1 - 5, 436 - h / 2, w1, h), kRed), 15);
    EXPECT_EQ(CountInRect(img, QRect(0, 0, 64, 436 - h), kRed), 0);
    // 45 + 587.25 is 632.25, so the marker is expected around row 632.
    const int y2 = 45 + RoundHalfToZero((828 - 45) * 0.75);
    EXPECT_GT(CountInRect(img, QRect(0, y2 - h / 2, 64, h), kGreen), 15);
    // With 20 divisions only even grid lines carry a label.
    const double dx = (1520 - 64) / 20.0;
    for (int gIndex = 0; gIndex <= 20; ++gIndex) {
        const int x = RoundHalfToZero(64 + gIndex * dx);
        const int ink = CountInRect(img, QRect(x - 3, 828 + 5, 7, h), Qt::black);
        if (gIndex % 2 == 0) {
            EXPECT_GT(ink, 3) << gIndex;
        } else {
            EXPECT_EQ(ink, 0) << gIndex;
        }
    }
    // The unit below the labels, centred on the right edge.
    EXPECT_GT(CountInRect(img, QRect(1520 - 12, 828 + h + 5, 24, h), Qt::black), 10);
}

TEST(GraphAxes, UnitTextAndChannelMarkersOfEachGraph) {
    const QFont font = GraphFont(15, true);
    const QFontMetrics fm(font);
    const int h = fm.height();
    const struct {
        const char* unit;
        bool markers;
        // Each row builds its own graph through the base type, so the same checks run on a fresh
        // widget of either class.
        std::function<std::unique_ptr<PushGraph>()> make;
    } graphs[] = {
        {"ms", true, [] { return std::make_unique<PushGraph>(); }},
        {"Hz", false, [] { return std::make_unique<SpectrumGraph>(); }},
    };
    for (const auto& c : graphs) {
        SCOPED_TRACE(c.unit);
        const auto g = c.make();
        g->resize(1600, 900);
        g->showAxes = true;
        g->AddLine(0, MakeColorRef(255, 0, 0));
        auto& l = *g->FindLine(0);
        l.homeMin = l.viewMin = -100;
        l.homeMax = l.viewMax = 100;
        g->viewXMin = 0;
        g->viewXMax = 1000;
        const QImage img = g->RenderToImage();
        ASSERT_EQ(g->plot, (PlotRect{64, 45, 1520, 828}));
        // No points are pushed, so red in the left margin can only be the marker; it must appear
        // exactly when the row says so.
        EXPECT_EQ(CountInRect(img, QRect(0, 0, 64, 900), kRed) > 0, c.markers);
        // The unit under the right end of the x labels, pixel for pixel.
        const QString unit = QString::fromLatin1(c.unit);
        QImage want(img.size(), QImage::Format_RGB32);
        want.fill(kBack);
        QPainter p(&want);
        p.setFont(font);
        p.setPen(Qt::black);
        DrawTextTopLeft(p, 1520 - fm.horizontalAdvance(unit) / 2, 828 + h + 5, unit);
        // The painter has to finish before the picture is read.
        p.end();
        const QRect unitArea(1520 - 40, 828 + h + 5, 80, h);
        EXPECT_EQ(img.copy(unitArea), want.copy(unitArea));
    }
}

TEST(PushGraphDecimation, MatchesTheLiteralDrawingOnANoisySignal) {
    PushGraph g;
    g.resize(1600, 900);
    g.showAxes = true;
    g.gridColor = MakeColorRef(64, 128, 128);
    const std::uint32_t colors[] = {MakeColorRef(255, 0, 0), MakeColorRef(0, 255, 0)};
    std::uint32_t seed = 99;
    for (int id = 0; id < 2; ++id) {
        g.AddLine(id, colors[id]);
        auto& l = *g.FindLine(id);
        l.homeMin = l.viewMin = -1000;
        l.homeMax = l.viewMax = 1000;
        for (int i = 0; i < 100000; ++i) {
            // Unsigned arithmetic wraps at 2^32, and the fixed seed gives the same signal on every
            // run.
            seed = seed * 1664525u + 1013904223u;
            // The upper 24 bits give a value from -0.5 to just under 0.5, so the noise below stays
            // within 250 of the sine. The rare 3000 spikes leave the view's top of 1000 even from
            // the sine's lowest point.
            const double noise = double(seed >> 8) / double(1u << 24) - 0.5;
            g.PushPoint(id, 700 * std::sin(i * (0.0003 + 0.0002 * id)) + noise * 500 +
                                ((seed % 1201 == 0) ? 3000 : 0));
        }
    }
    // Over 1456 pixels these views put about 69, 25 and 1.4 points on each column, from heavy
    // thinning to almost none.
    for (const double viewMax : {100000.0, 37000.0, 2000.0}) {
        g.viewXMin = 0;
        g.viewXMax = viewMax;
        g.SetLiteralDrawing(true);
        const QImage literal = g.RenderToImage();
        g.SetLiteralDrawing(false);
        const QImage fast = g.RenderToImage();
        // The green line is drawn last, so compare it column by column.
        const QColor green(0, 255, 0);
        int columns = 0;
        for (int x = 0; x < 1600; ++x) {
            const Span a = ColumnSpan(literal, x, green);
            const Span b = ColumnSpan(fast, x, green);
            ASSERT_EQ(a.empty(), b.empty()) << x << " view " << viewMax;
            if (a.empty()) {
                continue;
            }
            ++columns;
            ASSERT_LE(std::abs(a.lo - b.lo), 1) << x << " view " << viewMax;
            ASSERT_LE(std::abs(a.hi - b.hi), 1) << x << " view " << viewMax;
        }
        // The plot has 1457 columns. This keeps two blank pictures from passing as equal.
        EXPECT_GT(columns, 1400);
    }
}

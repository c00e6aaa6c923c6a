/*
 * Checks the graph's number work without painting anything: rounding, layout, the point store,
 * scrolling, zooming, hit testing and the spectrum's automatic scale. Most tests run a table of
 * cases, each on a fresh model whose public fields are set directly before one operation is
 * called. Two ranges recur throughout: the home range, which scrolling and scaling move, and the
 * view range, which is what the graph shows and which zooming alone changes. Expected values are
 * mostly exact, since the inputs give whole numbers.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "base/rounding.h"
#include "graph/plot_rect.h"
#include "graph/push_graph_model.h"
#include "graph/spectrum_scale.h"

// Exact halves go toward zero on both sides, so 2.5 gives 2 and -2.5 gives -2, while anything past
// the half rounds away, as 2.51 to 3. Values outside int stop at its limits and NaN gives 0,
// because casting either directly would be undefined.
TEST(GraphArithmetic, RoundHalfToZero) {
    const struct {
        double in;
        int out;
    } cases[] = {
        {0.0, 0},       {0.5, 0},  {-0.5, 0},       {0.51, 1},        {2.5, 2},
        {2.51, 3},      {2.49, 2}, {-2.5, -2},      {-2.51, -3},      {-2.49, -2},
        {1599.5, 1599}, {7.0, 7},  {1e12, INT_MAX}, {-1e12, INT_MIN}, {std::nan(""), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RoundHalfToZero(c.in), c.out) << c.in;
    }
}

// With axes the edges lie at 4% and 95% of the width and 5% and 92% of the height: 1600 x 900
// gives 64, 1520, 45 and 828. Without axes the margin is 1% on each side. An empty window gives an
// empty rectangle.
TEST(GraphArithmetic, PlotRectangle) {
    const struct {
        int w, h;
        bool axes;
        PlotRect r;
    } cases[] = {
        {1000, 800, true, {40, 40, 950, 736}},
        {1000, 800, false, {10, 8, 990, 792}},
        {1600, 900, true, {64, 45, 1520, 828}},
        {50, 50, false, {0, 0, 49, 49}},  // 0.5 and 49.5 go toward zero
        {0, 0, true, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ComputePlotRect(c.w, c.h, c.axes), c.r) << c.w << "x" << c.h << " " << c.axes;
    }
}

// The x unit keeps its place under the tick labels where the graph is tall
// enough, and moves into the plot where that row would be cut off.
TEST(GraphArithmetic, XUnitStaysInsideTheGraph) {
    // The text is 20 x 15 pixels. Centred under the right edge it starts at 700 - 10 = 690, and
    // its row starts 20 below the plot, at 420. That row ends at 435, so a height of 434 is too
    // small and the text moves inside, 5 pixels from the right and bottom edges: 675, 380.
    const PlotRect plot{30, 10, 700, 400};
    const struct {
        int width;
        int height;
        TextPlace expected;
    } cases[] = {
        {760, 460, {690, 420}},  // room below: centred under the right edge
        {703, 460, {683, 420}},  // too narrow for the centre: moved left to fit
        {760, 434, {675, 380}},  // one pixel short below: inside the plot
    };
    for (const auto& c : cases) {
        const TextPlace at = XUnitPlace(plot, 20, 15, c.width, c.height);
        EXPECT_EQ(at, c.expected) << c.width << "x" << c.height;
        EXPECT_LE(at.x + 20, c.width);
        EXPECT_LE(at.y + 15, c.height);
    }
}

TEST(GraphArithmetic, LinesArePushedFoundAndCapped) {
    PushGraphModel g;
    EXPECT_FALSE(g.PushPoint(0, 1.0)) << "no line yet";
    ASSERT_TRUE(g.AddLine(0, MakeColorRef(255, 0, 0)));
    ASSERT_TRUE(g.AddLine(1, MakeColorRef(0, 255, 0)));
    ASSERT_TRUE(g.AddLine(0, MakeColorRef(0, 0, 255)));
    EXPECT_EQ(g.FindLine(0), g.lines[2].get()) << "the line added last wins";
    EXPECT_TRUE(g.FindLine(0)->visible);
    EXPECT_EQ(g.FindLine(7), nullptr);
    // A push to an unknown id is refused and must not fall back to some other line.
    EXPECT_FALSE(g.PushPoint(7, 1.0));
    for (auto& line : g.lines) {
        EXPECT_TRUE(line->points.empty());
    }

    g.xStep = 3;
    // This makes 100001 pushes of the values 0 to 100000, one more than a line holds, so exactly
    // one point is dropped from the front.
    for (int i = 0; i <= 100000; ++i) {
        ASSERT_TRUE(g.PushPoint(1, i));
    }
    const PushGraphLine& line = *g.FindLine(1);
    ASSERT_EQ(line.points.size(), kMaxLinePoints);
    EXPECT_EQ(line.points[0], 1.0) << "the 100 001st point drops point 0";
    EXPECT_EQ(line.points[kMaxLinePoints - 1], 100000.0);
    // Positions come from the index, not from the value: point j lies at (j + 1) * xStep. Dropping
    // the oldest point therefore shifts all the others one step to the left.
    EXPECT_EQ(g.PointX(0), 3.0) << "the former point 1 now lies at one step";
    ASSERT_TRUE(g.PushPoint(1, -5.0));
    EXPECT_EQ(line.points[0], 2.0);
    EXPECT_EQ(line.points[kMaxLinePoints - 1], -5.0);
}

namespace {

enum class Move { kBack, kForward, kFollow, kClear };

// One scroll case: the state before the move, the move with its step count, and the x window
// expected after it. steps counts points, not x units, and is unused by kFollow and kClear.
struct WindowCase {
    const char* name;
    int points;
    int xStep;
    int windowPoints;
    double homeMin, homeMax;
    Move move;
    int steps;
    double wantMin, wantMax;
};

}  // namespace

// A move shifts the window by steps * xStep and then keeps it between 0 and the newest point. In
// "forward past newest, step 4" the newest point is at 5000 * 4 = 20000 and the window is 1000 * 4
// = 4000 wide, so it stops at 16000 to 20000. With fewer points than a window, it rests at 0.
TEST(GraphArithmetic, MovingTheXWindow) {
    const WindowCase cases[] = {
        {"back", 5000, 1, 1000, 600, 1600, Move::kBack, 50, 550, 1550},
        {"back past start", 5000, 1, 1000, 100, 1100, Move::kBack, 500, 0, 1000},
        {"back past start, step 2", 5000, 2, 1000, 100, 2100, Move::kBack, 100, 0, 2000},
        {"forward", 5000, 1, 1000, 1000, 2000, Move::kForward, 50, 1050, 2050},
        {"forward past newest", 5000, 1, 1000, 3000, 4000, Move::kForward, 2000, 4000, 5000},
        {"forward past newest, step 4", 5000, 4, 1000, 0, 4000, Move::kForward, 9000, 16000, 20000},
        {"forward, few points", 300, 1, 1000, 0, 1000, Move::kForward, 50, 0, 1000},
        {"back, few points", 300, 1, 1000, 0, 1000, Move::kBack, 50, 0, 1000},
        {"follow", 5000, 2, 1000, 0, 2000, Move::kFollow, 0, 8000, 10000},
        {"follow, few points", 300, 5, 1000, 700, 800, Move::kFollow, 0, 0, 5000},
        {"follow, exactly a window", 1000, 1, 1000, 10, 20, Move::kFollow, 0, 0, 1000},
        {"clear", 5000, 3, 200, 900, 1500, Move::kClear, 0, 0, 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PushGraphModel g;
        g.AddLine(0, 0);
        g.AddLine(1, 0);
        // Only the second line gets points, so the newest position cannot be taken from the first
        // line alone.
        for (int i = 0; i < c.points; ++i) {
            g.PushPoint(1, i);
        }
        g.xStep = c.xStep;
        g.windowPoints = c.windowPoints;
        g.homeXMin = c.homeMin;
        g.homeXMax = c.homeMax;
        // The view starts at values no case expects, so the checks below pass only if the move
        // wrote it. Likewise each line's home and view ranges differ, which shows whether y was
        // reset.
        g.viewXMin = 1.0;
        g.viewXMax = 2.0;
        for (auto& line : g.lines) {
            line->homeMin = -10;
            line->homeMax = 10;
            line->viewMin = -1;
            line->viewMax = 1;
        }
        switch (c.move) {
            case Move::kBack:
                g.ScrollBack(c.steps);
                break;
            case Move::kForward:
                g.ScrollForward(c.steps);
                break;
            case Move::kFollow:
                g.FollowLatest();
                break;
            case Move::kClear:
                g.ClearPoints();
                break;
        }
        EXPECT_EQ(g.homeXMin, c.wantMin);
        EXPECT_EQ(g.homeXMax, c.wantMax);
        EXPECT_EQ(g.viewXMin, c.wantMin) << "the view follows the home window";
        EXPECT_EQ(g.viewXMax, c.wantMax);
        const bool follow = c.move == Move::kFollow;
        EXPECT_EQ(g.lines[0]->viewMin, follow ? -10 : -1) << "only FollowLatest resets y";
        EXPECT_EQ(g.lines[0]->viewMax, follow ? 10 : 1);
        EXPECT_EQ(g.lines[1]->points.empty(), c.move == Move::kClear);
    }
}

// Counts the multiples of xStep between a and b, both ends included and in either order. With step
// 2, 3.7 to 10 holds 4, 6, 8 and 10, so 4; starting at 4.5 loses the first. Equal ends count 1 on
// a multiple and 0 elsewhere.
TEST(GraphArithmetic, CountStepsBetween) {
    const struct {
        int xStep;
        double a, b;
        int want;
    } cases[] = {
        {2, 3.7, 10, 4},    {2, 10, 3.7, 4},    {2, 4.5, 10, 3},  {2, 4, 10, 4},
        {1, 3.7, 3.7, 0},   {1, 4, 4, 1},       {5, 0, 0, 1},     {3, 1, 2, 0},
        {1, 0, 1000, 1001}, {7, 6.99, 7.01, 1}, {4, 0.5, 3.9, 0},
    };
    for (const auto& c : cases) {
        PushGraphModel g;
        g.xStep = c.xStep;
        EXPECT_EQ(g.CountStepsBetween(c.a, c.b), c.want) << c.xStep << " " << c.a << " " << c.b;
    }
}

// The x range and each line's y range are decided separately. x changes only when the box spans
// more than 5 steps, y only when it spans more than 1 unit of that line. So a box 100 pixels high
// zooms the wide line, where it covers 100 units, but not the narrow one, where it covers exactly
// 1.
TEST(GraphArithmetic, ZoomBoxThresholds) {
    // Plot 1000 x 1000 pixels showing x 0..1000 with step 1: one pixel is one step.
    const struct {
        const char* name;
        int x0, y0, x1, y1;
        bool xChanges;
        double wantXMin, wantXMax;
        bool wideChanges;    // line with range 0..1000: one pixel per unit
        bool narrowChanges;  // line with range 0..10: 100 pixels per unit
    } cases[] = {
        {"5 steps keep x", 100, 100, 105, 200, false, 0, 1000, true, false},
        {"6 steps zoom x", 106, 100, 100, 300, true, 100, 106, true, true},
        {"1 unit keeps y", 300, 500, 900, 501, true, 300, 900, false, false},
        {"flat box", 300, 500, 301, 500, false, 0, 1000, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PushGraphModel g;
        g.plot = {0, 0, 1000, 1000};
        g.viewXMin = 0;
        g.viewXMax = 1000;
        g.AddLine(0, 0);
        g.AddLine(1, 0);
        g.lines[0]->viewMin = 0;
        g.lines[0]->viewMax = 1000;
        g.lines[1]->viewMin = 0;
        g.lines[1]->viewMax = 10;
        g.ApplyZoomBox(c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(g.viewXMin, c.wantXMin);
        EXPECT_EQ(g.viewXMax, c.wantXMax);
        if (c.wideChanges) {
            // Pixel rows grow downward while values grow upward, so the smaller y gives the new
            // maximum: row 100 of 1000 is the value 900. Taking min and max allows a box dragged
            // from any corner.
            EXPECT_DOUBLE_EQ(g.lines[0]->viewMax, 1000 - std::min(c.y0, c.y1));
            EXPECT_DOUBLE_EQ(g.lines[0]->viewMin, 1000 - std::max(c.y0, c.y1));
        } else {
            EXPECT_EQ(g.lines[0]->viewMin, 0);
            EXPECT_EQ(g.lines[0]->viewMax, 1000);
        }
        if (c.narrowChanges) {
            EXPECT_DOUBLE_EQ(g.lines[1]->viewMax, 10 - std::min(c.y0, c.y1) / 100.0);
        } else {
            EXPECT_EQ(g.lines[1]->viewMax, 10);
        }
    }
}

// Resetting copies home into view for x and for the line's y range; it is the way back from a
// zoom.
TEST(GraphArithmetic, ResetViewRestoresHomeRanges) {
    PushGraphModel g;
    g.AddLine(0, 0);
    g.lines[0]->homeMin = -5;
    g.lines[0]->homeMax = 5;
    g.homeXMin = 100;
    g.homeXMax = 1100;
    g.ResetView();
    EXPECT_EQ(g.viewXMin, 100);
    EXPECT_EQ(g.viewXMax, 1100);
    EXPECT_EQ(g.lines[0]->viewMin, -5);
    EXPECT_EQ(g.lines[0]->viewMax, 5);
}

// The window is viewMin / xStep to viewMax / xStep, cut to whole numbers, widened by 10 points on
// each side and clamped to the points present. With step 2, 101 to 200 gives 50 - 10 = 40 and 100
// + 10 = 110, with end exclusive. A line that ends before the window gives an empty one.
TEST(GraphArithmetic, VisibleIndexWindow) {
    const struct {
        int points, xStep;
        double viewMin, viewMax;
        std::size_t first, end;
    } cases[] = {
        {1000, 1, 0, 499, 0, 509}, {1000, 1, 100, 200, 90, 210}, {1000, 2, 101, 200, 40, 110},
        {50, 2, 101, 200, 40, 50}, {50, 1, 60.5, 80, 0, 0},      {1000, 4, 10, 30, 0, 17},
    };
    for (const auto& c : cases) {
        PushGraphModel g;
        g.AddLine(0, 0);
        for (int i = 0; i < c.points; ++i) {
            g.PushPoint(0, i);
        }
        g.xStep = c.xStep;
        g.viewXMin = c.viewMin;
        g.viewXMax = c.viewMax;
        const IndexWindow w = g.VisibleIndexes(*g.lines[0]);
        if (c.first >= c.end) {
            EXPECT_TRUE(w.empty());
        } else {
            EXPECT_EQ(w.first, c.first) << c.viewMin;
            EXPECT_EQ(w.end, c.end) << c.viewMax;
        }
    }
}

// The plain scan below defines the right answer: the lowest index whose point lies in the view and
// within the tolerance of the column, or -1. A faster search in FindPointAtColumn must agree with
// it exactly, also when several points share a column.
TEST(GraphArithmetic, PointUnderAColumnMatchesAFullScan) {
    for (int tolerance : {0, 1}) {
        // The ranges go from about 4 pixels per point, where columns between points find nothing,
        // to about 60 points per pixel. The last one also runs past the newest point, at 50000.
        for (double viewMax : {250.0, 1000.0, 4000.0, 60000.0}) {
            PushGraphModel g;
            g.plot = {10, 0, 1010, 100};
            g.viewXMin = 3;
            g.viewXMax = viewMax;
            g.AddLine(0, 0);
            for (int i = 0; i < 50000; ++i) {
                g.PushPoint(0, 0);
            }
            const PushGraphLine& line = *g.lines[0];
            const IndexWindow w = g.VisibleIndexes(line);
            // Starts left of the plot and ends right of it, so columns outside are compared too.
            for (int px = 0; px <= 1020; px += 7) {
                long want = -1;
                for (std::size_t j = w.first; j < w.end; ++j) {
                    const double x = g.PointX(j);
                    if (x >= g.viewXMin && x <= g.viewXMax &&
                        std::abs(g.XToPixel(x) - px) <= tolerance) {
                        want = static_cast<long>(j);
                        break;
                    }
                }
                ASSERT_EQ(g.FindPointAtColumn(line, px, tolerance), want)
                    << "px " << px << " view " << viewMax << " tol " << tolerance;
            }
        }
    }
}

namespace {

// The spectrum graph's state without its painting.
struct SpectrumGraphModel : PushGraphModel {
    SpectrumGraphModel() { windowPoints = kSpectrumWindowPoints; }
    // Hides the two-argument PushPoint of the base, so a spectrum value can only go to the line
    // with id 0.
    bool PushPoint(double value) { return PushGraphModel::PushPoint(0, value); }
    void AutoScale() { AutoScaleLines(*this); }
};

}  // namespace

TEST(GraphArithmetic, SpectrumHitNeedsAPointWithinOnePixel) {
    // Points 4 pixels apart: pixel columns 14, 18, 22, ...
    SpectrumGraphModel g;
    g.plot = {10, 0, 1010, 100};
    g.viewXMin = 0;
    g.viewXMax = 250;
    g.AddLine(0, 0);
    for (int i = 0; i < 256; ++i) {
        g.PushPoint(double(i));
    }
    const PushGraphLine& line = *g.lines[0];
    // Column 16 is two pixels from both neighbours, 14 and 18, so it misses; 17 and 19 are one
    // pixel from 18 and find index 1.
    EXPECT_EQ(g.FindPointAtColumn(line, 16, 1), -1);
    EXPECT_EQ(g.FindPointAtColumn(line, 17, 1), 1);
    EXPECT_EQ(g.FindPointAtColumn(line, 19, 1), 1);
    EXPECT_EQ(g.FindPointAtColumn(line, 18, 0), 1);
    EXPECT_EQ(g.FindPointAtColumn(line, 17, 0), -1);
}

// The range is first stretched to include 0, then widened by a ninth of its span at both ends. 500
// to 600 thus becomes 0 to 600 with a margin of 600 / 9, and -90 to -10 becomes -90 to 0 with a
// margin of 10. With no span at all, 0.001 on each side keeps the range from being empty.
TEST(GraphArithmetic, SpectrumAutoScale) {
    const struct {
        const char* name;
        std::vector<double> pts;
        double lo, hi;
    } cases[] = {
        {"0 to 900", {0, 450, 900, 12}, -100, 1000},
        {"all zero", {0, 0, 0}, -0.001, 0.001},
        {"500 to 600", {500, 600, 550}, -600.0 / 9, 600 + 600.0 / 9},
        {"negative", {-90, -10}, -100, 10},
        {"empty", {}, -0.001, 0.001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpectrumGraphModel g;
        g.AddLine(0, 0);
        for (double v : c.pts) {
            g.PushPoint(v);
        }
        g.AutoScale();
        const PushGraphLine& l = *g.lines[0];
        EXPECT_NEAR(l.homeMin, c.lo, 1e-9);
        EXPECT_NEAR(l.homeMax, c.hi, 1e-9);
        EXPECT_EQ(l.viewMin, l.homeMin);
        EXPECT_EQ(l.viewMax, l.homeMax);
    }
}

// Scaling looks for lines by id, using each position as the id. The second line has id 9, so the
// lookup for 1 fails and its home range must survive.
TEST(GraphArithmetic, SpectrumAutoScaleXWindowAndUnmatchedIds) {
    SpectrumGraphModel g;
    EXPECT_EQ(g.windowPoints, 256);
    g.xStep = 4;
    g.AddLine(0, 0);
    g.AddLine(9, 0);  // position 1, but no line has id 1
    for (int i = 0; i < 256; ++i) {
        g.PushPoint(i % 7);
    }
    g.lines[1]->homeMin = -3;
    g.lines[1]->homeMax = 3;
    g.AutoScale();
    EXPECT_EQ(g.homeXMin, 0);
    EXPECT_EQ(g.homeXMax, 1024);
    EXPECT_EQ(g.viewXMax, 1024);
    EXPECT_EQ(g.lines[1]->homeMax, 3) << "no line with id 1: home untouched";
    EXPECT_EQ(g.lines[1]->viewMax, 3) << "but its view goes home";

    // With 300 points the window covers the newest 256, so at step 1 it runs from 300 - 256 = 44
    // to 300.
    for (int i = 0; i < 44; ++i) {
        g.PushPoint(1.0);
    }
    g.xStep = 1;
    g.AutoScale();
    EXPECT_EQ(g.homeXMin, 44);
    EXPECT_EQ(g.homeXMax, 300);
}

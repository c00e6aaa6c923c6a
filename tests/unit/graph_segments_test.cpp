/*
 * Checks how a sampled graph line becomes pixel segments: clipping against the plot rectangle, the
 * choice between one segment per sample and a reduced set, and the inputs that give no segments.
 * NoisyGraph fills a model with repeatable data, and the tests then change its view range, step or
 * line settings before building. The reduced and literal results are compared by rasterising both
 * with Columns and matching the lowest and highest y in each pixel column, so the two lists may
 * differ as long as the picture does not.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "graph/line_segments.h"

// Both edges count as inside the plot, and cut points are interpolated and then rounded. In
// "crosses both" the line climbs 6 in y per pixel in x, so it meets y 10 at x 21.67 and y 100 at x
// 36.67, giving 22 and 37. An end past the right edge gives kDrawLast, or kStop when nothing is
// visible; an end exactly on x 100 still gives kDraw.
TEST(GraphSegments, ClippingAtThePlotEdges) {
    const PlotRect plot{10, 10, 100, 100};
    const struct {
        const char* name;
        PixelPoint a, b;
        ClipResult result;
        Segment seg;
    } cases[] = {
        {"inside", {20, 20}, {30, 30}, ClipResult::kDraw, {20, 20, 30, 30}},
        {"ends left", {0, 50}, {5, 50}, ClipResult::kSkip, {}},
        {"ends on the left edge", {0, 50}, {10, 60}, ClipResult::kDraw, {10, 60, 10, 60}},
        {"starts left", {0, 0}, {20, 40}, ClipResult::kDraw, {10, 20, 20, 40}},
        {"ends right", {90, 50}, {110, 70}, ClipResult::kDrawLast, {90, 50, 100, 60}},
        {"ends on the right edge", {90, 50}, {100, 70}, ClipResult::kDraw, {90, 50, 100, 70}},
        {"wholly above", {20, 0}, {30, 5}, ClipResult::kSkip, {}},
        {"wholly below", {20, 101}, {30, 300}, ClipResult::kSkip, {}},
        {"crosses the top", {20, 0}, {20, 20}, ClipResult::kDraw, {20, 10, 20, 20}},
        {"crosses both", {20, 0}, {40, 120}, ClipResult::kDraw, {22, 10, 37, 100}},
        {"rounded cut", {0, 0}, {30, 5}, ClipResult::kSkip, {}},
        {"cut near a half", {0, 11}, {40, 12}, ClipResult::kDraw, {10, 11, 40, 12}},
        {"starts beyond the right", {110, 50}, {120, 50}, ClipResult::kStop, {}},
        {"ends right above the plot", {90, 0}, {110, 5}, ClipResult::kStop, {}},
        {"left to right", {0, 50}, {200, 50}, ClipResult::kDrawLast, {10, 50, 100, 50}},
    };
    for (const auto& c : cases) {
        Segment s;
        const ClipResult r = ClipSegment(c.a, c.b, plot, s);
        EXPECT_EQ(r, c.result) << c.name;
        // For kSkip and kStop the contents of the segment are left unchecked, so the table leaves
        // it empty there.
        if (r == ClipResult::kDraw || r == ClipResult::kDrawLast) {
            EXPECT_EQ(s, c.seg) << c.name << ": " << s.x0 << "," << s.y0 << " " << s.x1 << ","
                                << s.y1;
        }
    }
}

namespace {

// Pixel columns covered by a set of segments, as [min y, max y] per column, with
// a plain DDA so the comparison does not depend on the widget toolkit.
struct Extent {
    // The limits start crossed over, so the first pixel sets both. A column whose lo is still
    // INT32_MAX was never touched, which the column comparison uses as its test for empty.
    int lo = INT32_MAX;
    int hi = INT32_MIN;
};

// Steps along the longer axis of each segment, so no column or row between the ends is skipped.
// From (20,10) to (22,16) n is 6, and k = 3 gives t = 0.5 and the pixel (21,13).
std::vector<Extent> Columns(const std::vector<Segment>& segs, int width) {
    std::vector<Extent> cols(static_cast<std::size_t>(width));
    auto plot = [&](int x, int y) {
        // A pixel outside the image fails the test but is not stored, as the index would run off
        // the vector.
        if (x < 0 || x >= width) {
            ADD_FAILURE() << "pixel outside the image at " << x;
            return;
        }
        Extent& e = cols[static_cast<std::size_t>(x)];
        e.lo = std::min(e.lo, y);
        e.hi = std::max(e.hi, y);
    };
    for (const Segment& s : segs) {
        const int n = std::max(std::abs(s.x1 - s.x0), std::abs(s.y1 - s.y0));
        for (int k = 0; k <= n; ++k) {
            // A segment of zero length has n = 0 and still plots its one pixel; the check keeps
            // 0/0 out of t.
            const double t = n == 0 ? 0.0 : double(k) / n;
            plot(static_cast<int>(std::lround(s.x0 + t * (s.x1 - s.x0))),
                 static_cast<int>(std::lround(s.y0 + t * (s.y1 - s.y0))));
        }
    }
    return cols;
}

// Samples that are not plain numbers, placed now and then when asked for.
double Special(int i) {
    // Meant for multiples of 4999, which take the three values in turn: 0 gives NaN, 4999 plus
    // infinity, 9998 minus infinity, and 14997 NaN again.
    switch (i / 4999 % 3) {
        case 0:
            return std::numeric_limits<double>::quiet_NaN();
        case 1:
            return std::numeric_limits<double>::infinity();
        default:
            return -std::numeric_limits<double>::infinity();
    }
}

PushGraphModel& NoisyGraph(PushGraphModel& g, int points, std::uint32_t seed,
                           bool specials = false) {
    g.plot = {64, 45, 1520, 828};
    g.xStep = 1;
    g.AddLine(0, 0);
    PushGraphLine& line = *g.lines[0];
    line.viewMin = -1200;
    line.viewMax = 1200;
    double level = 0;
    for (int i = 0; i < points; ++i) {
        // Unsigned arithmetic wraps modulo 2^32 by definition, so the sequence does not depend on
        // the platform.
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits divided by 2^24 lie in [0, 1), so the noise lies in [-0.5, 0.5).
        const double noise = double(seed >> 8) / double(1u << 24) - 0.5;
        level += noise * 40;
        // The slight decay keeps the random walk from drifting without limit.
        level *= 0.999;
        // Occasional spikes beyond the range exercise the top and bottom cuts.
        const double spike = (seed % 997 == 0) ? 5000.0 : 0.0;
        const double v = 900 * std::sin(i * 0.0007) + level + noise * 300 + spike;
        // The generator has already advanced here, so the ordinary samples are the same with and
        // without specials. With 100000 points, 21 samples are replaced, the first at index 0.
        g.PushPoint(0, specials && i % 4999 == 0 ? Special(i) : v);
    }
    return g;
}

}  // namespace

TEST(GraphSegments, PerColumnDrawingCoversWhatPerSampleDrawingCovers) {
    const struct {
        const char* name;
        int points;
        double viewMin, viewMax;
        int xStep = 1;
        bool upsideDown = false;  // a y range with its top below its bottom
        bool specials = false;    // NaN and infinite samples among the numbers
    } views[] = {
        {"all in view, ~68 per column", 100000, 0, 100000},
        {"a zoomed piece", 100000, 31337.3, 52000},
        {"view wider than the data", 20000, -500, 30000},
        {"about two per column", 100000, 0, 2950},
        {"fewer than one per column", 3000, 0, 1000},
        // Past the limit the oldest samples are overwritten in place, so runs
        // cross the point where the held values wrap around.
        {"oldest samples dropped", 163457, 0, 100000},
        {"dropped, zoomed across the wrap", 136000, 60000, 70000},
        {"x step of 3", 100000, 1000, 250000, 3},
        {"upside-down y range", 100000, 0, 100000, 1, true},
        {"NaN and infinite samples", 100000, 0, 100000, 1, false, true},
        // Points at negative x, shown from 0 leftwards: columns still grow with
        // the index, through arithmetic of the other sign.
        {"x step of -1, x range reversed", 100000, 0, -100000, -1},
    };
    for (const auto& v : views) {
        SCOPED_TRACE(v.name);
        PushGraphModel g;
        NoisyGraph(g, v.points, 12345u, v.specials);
        // Has to follow NoisyGraph, which sets the step to 1.
        g.xStep = v.xStep;
        g.viewXMin = v.viewMin;
        g.viewXMax = v.viewMax;
        if (v.upsideDown) {
            std::swap(g.lines[0]->viewMin, g.lines[0]->viewMax);
        }
        std::vector<Segment> literal;
        std::vector<Segment> reduced;
        // Both builders are called directly rather than through BuildLineSegments, so the
        // reduction is also tested on views too sparse for it to be chosen.
        BuildLiteralSegments(g, *g.lines[0], literal);
        BuildDecimatedSegments(g, *g.lines[0], reduced);
        // Two empty lists would agree in every column and prove nothing.
        ASSERT_FALSE(literal.empty());
        EXPECT_LE(reduced.size(), literal.size());
        // 1600 is wider than the plot's right edge at 1520, so stray pixels on either side of the
        // plot land in a column and are caught by the checks below.
        const auto a = Columns(literal, 1600);
        const auto b = Columns(reduced, 1600);
        for (int x = 0; x < 1600; ++x) {
            const Extent& la = a[std::size_t(x)];
            const Extent& lb = b[std::size_t(x)];
            // A column has to be drawn in both pictures or in neither.
            ASSERT_EQ(la.lo == INT32_MAX, lb.lo == INT32_MAX) << "column " << x;
            if (la.lo == INT32_MAX) {
                continue;
            }
            EXPECT_GE(la.lo, g.plot.top);
            EXPECT_LE(la.hi, g.plot.bottom);
            EXPECT_GE(x, g.plot.left);
            EXPECT_LE(x, g.plot.right);
            // One pixel of difference is allowed for rounding. The assertion leaves the whole test
            // at the first bad column, so later views are not run.
            ASSERT_LE(std::abs(la.lo - lb.lo), 1) << "column " << x;
            ASSERT_LE(std::abs(la.hi - lb.hi), 1) << "column " << x;
        }
    }
}

// The plot has 1520 - 64 + 1 = 1457 columns and the step is 1, so the switch falls near a view
// width of 2914. The cases sit on both sides: 2893 stays literal and 2915 is reduced.
TEST(GraphSegments, DecimationOnlyWithAboutTwoSamplesPerColumn) {
    PushGraphModel g;
    NoisyGraph(g, 100000, 7u);
    const int columns = g.plot.right - g.plot.left + 1;  // 1457
    const struct {
        double viewMax;
        bool decimated;
    } cases[] = {{1000, false}, {2 * 1457 - 21, false}, {2 * 1457 + 1, true}, {100000, true}};
    for (const auto& c : cases) {
        g.viewXMin = 0;
        g.viewXMax = c.viewMax;
        EXPECT_EQ(UsesDecimation(g, *g.lines[0]), c.decimated) << c.viewMax << " " << columns;
        std::vector<Segment> chosen;
        std::vector<Segment> literal;
        BuildLineSegments(g, *g.lines[0], chosen);
        BuildLiteralSegments(g, *g.lines[0], literal);
        if (c.decimated) {
            EXPECT_LE(chosen.size(), literal.size());
            // At about 68 samples per column the reduction has to be substantial, not merely no
            // worse.
            if (c.viewMax == 100000) {
                EXPECT_LT(chosen.size(), literal.size() / 10);
            }
        } else {
            EXPECT_EQ(chosen, literal);
        }
    }
}

TEST(GraphSegments, NothingForHiddenEmptyOrDegenerateLines) {
    PushGraphModel g;
    NoisyGraph(g, 100, 1u);
    g.viewXMin = 0;
    g.viewXMax = 100;
    // Starts with a stale segment, so the first check also shows that the builder clears its
    // output instead of appending to it.
    std::vector<Segment> out{{1, 2, 3, 4}};
    g.lines[0]->visible = false;
    BuildLineSegments(g, *g.lines[0], out);
    EXPECT_TRUE(out.empty());
    // Each obstacle is removed before the next is set up, so that only one reason for drawing
    // nothing applies at a time.
    g.lines[0]->visible = true;
    g.lines[0]->viewMax = g.lines[0]->viewMin;
    BuildLineSegments(g, *g.lines[0], out);
    EXPECT_TRUE(out.empty());
    // Makes the y range usable again, from -1200 to 1e6, leaving the zero-width x range as the
    // only obstacle.
    g.lines[0]->viewMax = 1e6;
    g.viewXMax = g.viewXMin;
    BuildLineSegments(g, *g.lines[0], out);
    EXPECT_TRUE(out.empty());
    // A single point draws nothing.
    PushGraphModel one;
    one.plot = {0, 0, 100, 100};
    one.viewXMax = 10;
    one.AddLine(0, 0);
    one.lines[0]->viewMax = 1;
    one.PushPoint(0, 0.5);
    BuildLineSegments(one, *one.lines[0], out);
    EXPECT_TRUE(out.empty());
}

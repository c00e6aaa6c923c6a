/*
 * Checks the cam curve model: the speed curve it derives from positions, the value ranges of both,
 * the mapping between angles and pixels, and the marker that follows the cursor. SetCurve fills
 * curves and ranges, Layout fixes the plot, and the mapping needs both, so tests that compare
 * pixels call Layout first. Some set the ranges by hand to get round numbers.
 */
#include <gtest/gtest.h>

#include <vector>

#include "graph/cam_curve_model.h"

namespace {

// Both 0 and 360 are sampled, which makes 361 points. A plain function pointer is enough because
// the lambdas passed in capture nothing.
std::vector<FunSamplePt> Samples(double (*f)(int)) {
    std::vector<FunSamplePt> s;
    for (int a = 0; a <= 360; ++a) {
        s.push_back({double(a), f(a)});
    }
    return s;
}

}  // namespace

TEST(GraphCamModel, SetCurveDerivesSpeedAndRanges) {
    CamCurveModel m;
    m.SetCurve(Samples([](int a) { return 2.0 * a; }));
    ASSERT_EQ(m.positionCurve.size(), 361u);
    ASSERT_EQ(m.speedCurve.size(), 361u);
    EXPECT_EQ(m.speedCurve[0].x, 0.0) << "speed starts at the first position angle";
    EXPECT_EQ(m.speedCurve[0].y, 2.0) << "with the first difference";
    EXPECT_EQ(m.speedCurve[1].x, 1.0);
    EXPECT_EQ(m.speedCurve[360].y, 2.0);
    EXPECT_EQ(m.positionMin, 0.0);
    EXPECT_EQ(m.positionMax, 720.0);
    EXPECT_EQ(m.speedMin, 2.0);
    EXPECT_EQ(m.speedMax, 100.0) << "speed range always reaches 100";

    m.ClearCurves();
    EXPECT_TRUE(m.positionCurve.empty());
    EXPECT_TRUE(m.speedCurve.empty());
    EXPECT_EQ(m.positionMax, 100.0);
    EXPECT_EQ(m.positionMin, 0.0);
    EXPECT_EQ(m.speedMax, 100.0);
    EXPECT_EQ(m.speedMin, 0.0);
}

// The minimum search starts at 10000 and the maximum search at -10000, so a curve wholly above or
// below these keeps the starting value as one end: positions 20000 to 20360 give 10000 to 20360.
// The speed maximum starts at 100 instead.
TEST(GraphCamModel, RangesAreBoundedByTenThousand) {
    const struct {
        const char* name;
        double (*f)(int);
        double posMin, posMax, speedMin, speedMax;
    } cases[] = {
        {"all above", [](int a) { return 20000.0 + a; }, 10000, 20360, 1, 100},
        {"all below", [](int a) { return -20000.0 - 1000.0 * a; }, -380000, -10000, -1000, 100},
        {"fast", [](int a) { return 500.0 * a; }, 0, 180000, 500, 500},
    };
    for (const auto& c : cases) {
        CamCurveModel m;
        m.SetCurve(Samples(c.f));
        EXPECT_EQ(m.positionMin, c.posMin) << c.name;
        EXPECT_EQ(m.positionMax, c.posMax) << c.name;
        EXPECT_EQ(m.speedMin, c.speedMin) << c.name;
        EXPECT_EQ(m.speedMax, c.speedMax) << c.name;
    }
}

TEST(GraphCamModel, LayoutAndMapping) {
    CamCurveModel m;
    m.Layout(600, 400);
    // The edges are 5% and 80% of the width and 8% and 88% of the height. Twelve columns of 30
    // degrees share 450 pixels, four rows share 320.
    EXPECT_EQ(m.plot, (PlotRect{30, 32, 480, 352}));
    EXPECT_EQ(m.columnStep, 37.5);
    EXPECT_EQ(m.rowStep, 80.0);
    m.positionMin = 10000;
    m.positionMax = 20000;
    EXPECT_EQ(m.MapPosition(0, 10000), (CamPixel{30, 352}));
    EXPECT_EQ(m.MapPosition(360, 20000), (CamPixel{480, 32}));
    EXPECT_EQ(m.MapPosition(180, 15000), (CamPixel{255, 192}));
    EXPECT_EQ(m.MapPosition(1, 10000).x, 31) << "1.25 rounds to 1 past the left edge";
    // An equal minimum and maximum leaves no span to divide by, so the curve is drawn at
    // mid-height, (32 + 352) / 2 = 192.
    m.positionMax = m.positionMin;
    EXPECT_EQ(m.MapPosition(90, 10000), (CamPixel{142, 192})) << "flat curve in the middle";

    EXPECT_EQ(m.AngleAtColumn(30), 0.0);
    EXPECT_DOUBLE_EQ(m.AngleAtColumn(31), 360.0 / 450.0);
    EXPECT_EQ(m.AngleAtColumn(480), 360.0);

    // Labels drift left along the axis so 360 stays inside the window.
    EXPECT_EQ(m.AngleLabelX(0, 8), 26);
    // Label 0 is centred on its grid line, while the last one ends on it: 456 + 24 = 480.
    EXPECT_EQ(m.AngleLabelX(12, 24), 30 + 450 - 12 - 12);
    EXPECT_EQ(m.AngleLabelX(5, 17), static_cast<int>(5 * 37.5 + 30 - 8 - 3));
}

TEST(GraphCamModel, MarkerPointUnderTheCursor) {
    CamCurveModel m;
    m.Layout(600, 400);
    m.SetCurve(std::vector<FunSamplePt>{{0, 0}, {90, 90}, {180, 0}});
    CamPixel p;
    ASSERT_TRUE(m.MarkerPoint(false, 45, p));
    EXPECT_EQ(p, m.MapPosition(45, 45));
    ASSERT_TRUE(m.MarkerPoint(false, -0.5, p));
    // Angles outside 0 to 360 still succeed, but the marker is put far off the window; only an
    // empty curve returns false.
    EXPECT_EQ(p, (CamPixel{-1000, -1000}));
    ASSERT_TRUE(m.MarkerPoint(false, 360.5, p));
    EXPECT_EQ(p, (CamPixel{-1000, -1000}));
    ASSERT_TRUE(m.MarkerPoint(false, 300, p));
    EXPECT_EQ(p, m.MapPosition(180, 0)) << "beyond the curve: its last point";
    ASSERT_TRUE(m.MarkerPoint(true, 135, p));
    EXPECT_EQ(p, m.MapSpeed(135, 0)) << "halfway from 90 down to -90";
    CamCurveModel empty;
    EXPECT_FALSE(empty.MarkerPoint(false, 10, p));
}

/*
 * Checks the cubic spline of math/cubic_spline.h against properties a natural spline must have,
 * rather than against stored results. A test fills a list or vector of points, calls Build and
 * then Interpolate, and reads the knot slopes through slope() to recompute values and second
 * derivatives with the Hermite formula. Refused input is checked for two effects: Build returns
 * false, and a later Interpolate returns false without touching its output argument.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <list>
#include <numbers>
#include <vector>

#include "math/cubic_spline.h"

namespace {

// Gives 37 knots. The half sine runs from 120 to 240 and peaks at 180, where sin(60 * pi / 120) =
// 1 gives 5000; that peak falls on a knot, so a test can expect it exactly.
std::vector<FunSamplePt> CamTable() {
    // 0, 10, ..., 360 with a single bump, flat at both ends.
    std::vector<FunSamplePt> pts;
    for (int a = 0; a <= 360; a += 10) {
        const double y =
            (a >= 120 && a <= 240) ? 5000.0 * std::sin((a - 120) * std::numbers::pi / 120.0) : 0.0;
        pts.push_back({static_cast<double>(a), y});
    }
    return pts;
}

// Second derivative of the Hermite cubic of an end interval at its outer end.
double SecondDerivativeAtStart(const CCubicSplineInterpolation& s, const FunSamplePt& p0,
                               const FunSamplePt& p1) {
    // With d = (p1.y - p0.y) / h the result is (6d - 4 m0 - 2 m1) / h. On a straight line of slope
    // 2 that is (12 - 8 - 4) / h = 0.
    const double h = p1.x - p0.x;
    return (6.0 * (p1.y - p0.y) / h - 4.0 * s.slope(0) - 2.0 * s.slope(1)) / h;
}

}  // namespace

TEST(SplineCubic, FewerThanFivePointsAreRefused) {
    for (std::size_t count = 0; count < 5; ++count) {
        std::vector<FunSamplePt> pts;
        for (std::size_t i = 0; i < count; ++i) {
            // x rises strictly, so the number of points is the one reason left for the refusal.
            pts.push_back({static_cast<double>(i), static_cast<double>(i * i)});
        }
        CCubicSplineInterpolation s;
        EXPECT_FALSE(s.Build(pts)) << count;
        EXPECT_FALSE(s.valid());
        double y = 42.0;
        EXPECT_FALSE(s.Interpolate(1.0, y));
        EXPECT_EQ(y, 42.0) << "output must stay untouched";
    }
}

TEST(SplineCubic, CollinearPointsGiveTheLineInsideAndOutside) {
    // Uneven spacing, so the interior equations differ from row to row.
    const std::list<FunSamplePt> pts{{0, 3}, {1, 5}, {3, 9}, {6, 15}, {10, 23}, {11, 25}};
    CCubicSplineInterpolation s;
    ASSERT_TRUE(s.Build(pts));
    // There is one slope more than there are intervals, hence the <=.
    for (int i = 0; i <= s.intervals(); ++i) {
        EXPECT_NEAR(s.slope(i), 2.0, 1e-12) << i;
    }
    // The abscissae reach past both ends: the line gives -97 at -50 and 803 at 400, so clamping to
    // an end knot would fail here.
    for (double x : {-50.0, -1.0, 0.0, 0.5, 2.0, 3.0, 7.25, 11.0, 12.0, 400.0}) {
        double y = 0.0;
        ASSERT_TRUE(s.Interpolate(x, y));
        EXPECT_NEAR(y, 3.0 + 2.0 * x, 1e-9) << x;
    }
}

TEST(SplineCubic, KnotsAreReproducedAndEndsAreNatural) {
    const std::vector<FunSamplePt> pts = CamTable();
    CCubicSplineInterpolation s;
    ASSERT_TRUE(s.Build(pts));
    for (const FunSamplePt& p : pts) {
        double y = -1.0;
        ASSERT_TRUE(s.Interpolate(p.x, y));
        EXPECT_NEAR(y, p.y, 1e-9) << p.x;
    }
    EXPECT_NEAR(SecondDerivativeAtStart(s, pts[0], pts[1]), 0.0, 1e-9);
    // At the last knot, by symmetry of the Hermite form on the last interval.
    const std::size_t n = pts.size() - 1;
    const double h = pts[n].x - pts[n - 1].x;
    const double endCurvature =
        (-6.0 * (pts[n].y - pts[n - 1].y) / h + 2.0 * s.slope(int(n - 1)) + 4.0 * s.slope(int(n))) /
        h;
    EXPECT_NEAR(endCurvature, 0.0, 1e-9);
}

TEST(SplineCubic, UnevenKnotsMeetWithEqualSecondDerivatives) {
    // Interval widths 1, 2, 0.5, 2.5, 4: equations that mix up the widths of
    // the intervals left and right of a knot leave a kink in the curvature.
    const std::vector<FunSamplePt> pts{{0, 0}, {1, 2}, {3, -1}, {3.5, 4}, {6, 4.5}, {10, 0}};
    CCubicSplineInterpolation s;
    ASSERT_TRUE(s.Build(pts));
    // Inner knots have an interval on both sides, so the loop runs from 1 to 4. Equal values and
    // first derivatives already follow from sharing a point and a slope; the second derivative is
    // what the solved equations must make equal.
    for (std::size_t i = 1; i + 1 < pts.size(); ++i) {
        const double hl = pts[i].x - pts[i - 1].x;
        const double hr = pts[i + 1].x - pts[i].x;
        const double dl = (pts[i].y - pts[i - 1].y) / hl;
        const double dr = (pts[i + 1].y - pts[i].y) / hr;
        const int k = static_cast<int>(i);
        const double fromLeft = (-6.0 * dl + 2.0 * s.slope(k - 1) + 4.0 * s.slope(k)) / hl;
        const double fromRight = (6.0 * dr - 4.0 * s.slope(k) - 2.0 * s.slope(k + 1)) / hr;
        EXPECT_NEAR(fromLeft, fromRight, 1e-9) << "knot " << i;
    }
    EXPECT_NEAR(SecondDerivativeAtStart(s, pts[0], pts[1]), 0.0, 1e-9);
}

TEST(SplineCubic, OutsideTheKnotsTheEndCubicsAreExtended) {
    const std::vector<FunSamplePt> pts{{0, 0}, {1, 1}, {2, 4}, {3, 9}, {4, 16}};
    CCubicSplineInterpolation s;
    ASSERT_TRUE(s.Build(pts));
    // At x = pts[k].x, t0 is 0 and t1 is hk, which leaves pts[k].y. Left of the interval t0 turns
    // negative and the same polynomial simply goes on. The parabola x * x is no reference here:
    // its second derivative is 2, while natural ends force it to 0.
    auto hermite = [&](int k, double x) {
        const double t0 = x - pts[k].x;
        const double t1 = pts[k + 1].x - x;
        const double hk = pts[k + 1].x - pts[k].x;
        return ((3 * t0 * t0 - 2 * t0 * t0 * t0 / hk) * pts[k + 1].y +
                (3 * t1 * t1 - 2 * t1 * t1 * t1 / hk) * pts[k].y + t0 * t1 * t1 * s.slope(k) -
                t0 * t0 * t1 * s.slope(k + 1)) /
               (hk * hk);
    };
    for (double x : {-3.0, -0.5}) {
        double y = 0.0;
        ASSERT_TRUE(s.Interpolate(x, y));
        EXPECT_NEAR(y, hermite(0, x), 1e-9);
        EXPECT_NE(y, 0.0) << "not clamped to the first knot";
    }
    for (double x : {4.5, 9.0}) {
        double y = 0.0;
        ASSERT_TRUE(s.Interpolate(x, y));
        EXPECT_NEAR(y, hermite(3, x), 1e-9);
    }
}

TEST(SplineCubic, ClearMakesItInvalidAndItCanBeRebuilt) {
    const std::vector<FunSamplePt> pts = CamTable();
    CCubicSplineInterpolation s;
    ASSERT_TRUE(s.Build(pts));
    s.Clear();
    double y = 7.0;
    EXPECT_FALSE(s.Interpolate(100.0, y));
    EXPECT_EQ(y, 7.0);
    EXPECT_EQ(s.intervals(), 0);
    ASSERT_TRUE(s.Build(pts));
    EXPECT_TRUE(s.Interpolate(100.0, y));
}

TEST(SplineCubic, NonIncreasingOrNonFiniteAbscissaeAreRefused) {
    const double nan = std::nan("");
    // Five points per row, so the count is not what gets them refused. INFINITY is still greater
    // than 30, so a test for rising x alone would let the last row pass.
    const std::vector<std::vector<FunSamplePt>> bad{
        {{0, 0}, {10, 1}, {10, 2}, {20, 3}, {30, 4}},    // repeated x
        {{0, 0}, {10, 1}, {5, 2}, {20, 3}, {30, 4}},     // backward step
        {{40, 0}, {30, 1}, {20, 2}, {10, 3}, {0, 4}},    // descending
        {{0, 0}, {10, nan}, {20, 2}, {30, 3}, {40, 4}},  // NaN value
        {{0, 0}, {10, 1}, {20, 2}, {30, 3}, {INFINITY, 4}},
    };
    for (const auto& pts : bad) {
        CCubicSplineInterpolation s;
        EXPECT_FALSE(s.Build(pts));
        double y = 1.5;
        EXPECT_FALSE(s.Interpolate(15.0, y));
        EXPECT_EQ(y, 1.5);
    }
}

TEST(SplineCubic, BuildAfterAFailedBuildStartsClean) {
    CCubicSplineInterpolation s;
    // Five points are enough in number, so the zero widths cause the refusal. The next Build
    // follows without a Clear.
    EXPECT_FALSE(s.Build(std::vector<FunSamplePt>{{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}));
    ASSERT_TRUE(s.Build(CamTable()));
    double y = 0.0;
    ASSERT_TRUE(s.Interpolate(180.0, y));
    EXPECT_NEAR(y, 5000.0, 1e-9);
}

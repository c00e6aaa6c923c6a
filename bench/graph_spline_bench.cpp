// Cubic spline: building from a 721-point cam table and sampling it every degree.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "math/cubic_spline.h"

namespace {

// Times building a cubic spline from a generated cam table and, separately, evaluating it at whole
// degrees. Table spreads its points evenly over 0 to 360 degrees with both ends included, so 721
// points lie half a degree apart; dividing by points - 1 needs at least two points.
std::vector<FunSamplePt> Table(int points) {
    std::vector<FunSamplePt> t;
    for (int i = 0; i < points; ++i) {
        const double a = 360.0 * i / (points - 1);
        t.push_back({a, 30000.0 * (1.0 - std::cos(a * M_PI / 180.0)) + 50.0 * std::sin(a * 0.3)});
    }
    return t;
}

void BM_SplineBuild(benchmark::State& state) {
    const std::vector<FunSamplePt> table = Table(721);
    CCubicSplineInterpolation spline;
    for (auto _ : state) {
        spline.Clear();
        benchmark::DoNotOptimize(spline.Build(table));
    }
}
BENCHMARK(BM_SplineBuild);

void BM_SplineCurve(benchmark::State& state) {
    CCubicSplineInterpolation spline;
    spline.Build(Table(721));
    // Both 0 and 360 are sampled, hence 361 entries.
    std::vector<FunSamplePt> curve(361);
    for (auto _ : state) {
        for (int a = 0; a <= 360; ++a) {
            double y = 0.0;
            spline.Interpolate(a, y);
            curve[static_cast<std::size_t>(a)] = {double(a), y};
        }
        benchmark::DoNotOptimize(curve.data());
    }
}
BENCHMARK(BM_SplineCurve);

}  // namespace

BENCHMARK_MAIN();

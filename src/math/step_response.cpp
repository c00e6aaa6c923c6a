#include "math/step_response.h"

#include <algorithm>
#include <cmath>

namespace {

double MeanOf(std::span<const double> v) {
    double s = 0.0;
    for (const double x : v) {
        s += x;
    }
    return s / static_cast<double>(v.size());
}

// Time at which the straight line between samples i and i + 1 reaches `level`.
double Crossing(std::span<const double> v, std::size_t i, double level, double period) {
    const double a = v[i];
    const double b = v[i + 1];
    const double frac = b == a ? 0.0 : (level - a) / (b - a);
    return (static_cast<double>(i) + std::clamp(frac, 0.0, 1.0)) * period;
}

}  // namespace

StepResponse AnalyseStep(std::span<const double> values, double period) {
    StepResponse r;
    const std::size_t n = values.size();
    if (n < 3 || !(period > 0.0) ||
        std::any_of(values.begin(), values.end(), [](double v) { return !std::isfinite(v); })) {
        return r;
    }
    const std::size_t edge = std::max<std::size_t>(1, n / 50);
    r.initial = MeanOf(values.first(edge));
    r.final = MeanOf(values.last(edge));
    const double delta = r.final - r.initial;
    const double scale = std::max(std::abs(r.initial), std::abs(r.final));
    if (delta == 0.0 || std::abs(delta) <= 1e-12 * scale) {
        return r;
    }
    r.valid = true;
    // Work on the response normalised to 0 at the start and 1 at the end, so a
    // falling step is read like a rising one.
    auto norm = [&](std::size_t i) { return (values[i] - r.initial) / delta; };

    std::size_t i10 = n;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (norm(i) < 0.1 && norm(i + 1) >= 0.1) {
            i10 = i;
            break;
        }
    }
    if (i10 < n) {
        r.t10 = Crossing(values, i10, r.initial + 0.1 * delta, period);
        for (std::size_t i = i10; i + 1 < n; ++i) {
            if (norm(i) < 0.9 && norm(i + 1) >= 0.9) {
                r.t90 = Crossing(values, i, r.initial + 0.9 * delta, period);
                r.riseTime = r.t90 - r.t10;
                r.risen = true;
                break;
            }
        }
    }

    std::size_t peak = 0;
    for (std::size_t i = 1; i < n; ++i) {
        if (norm(i) > norm(peak)) {
            peak = i;
        }
    }
    r.peakTime = static_cast<double>(peak) * period;
    r.peakValue = values[peak];
    r.overshootPercent = std::max(0.0, (norm(peak) - 1.0) * 100.0);

    // The band is entered for good right after the last sample outside it.
    constexpr double kBand = 0.02;
    std::size_t lastOut = n;
    for (std::size_t i = n; i-- > 0;) {
        if (std::abs(norm(i) - 1.0) > kBand) {
            lastOut = i;
            break;
        }
    }
    if (lastOut == n) {
        r.settled = true;  // inside from the first sample: nothing to settle
        return r;
    }
    if (lastOut + 1 < n) {
        const double side = norm(lastOut) > 1.0 ? 1.0 + kBand : 1.0 - kBand;
        r.settlingTime = Crossing(values, lastOut, r.initial + side * delta, period);
        r.settled = true;
    }
    return r;
}

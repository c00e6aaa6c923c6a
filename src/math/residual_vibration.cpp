#include "math/residual_vibration.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

struct Crest {
    double t;  // in samples, refined between samples
    double height;
};

// The highest point of each lobe above the mean, so noise riding on a lobe
// cannot make two crests of one cycle.
std::vector<Crest> FindCrests(const std::vector<double>& x) {
    std::vector<Crest> crests;
    std::size_t i = 0;
    const std::size_t n = x.size();
    while (i < n && x[i] > 0.0) {
        ++i;  // a lobe cut by the start of the range has no true crest
    }
    while (i < n) {
        while (i < n && x[i] <= 0.0) {
            ++i;
        }
        const std::size_t start = i;
        while (i < n && x[i] > 0.0) {
            ++i;
        }
        if (i >= n || i == start) {
            break;  // the last lobe is cut by the end of the range
        }
        std::size_t k = start;
        for (std::size_t j = start; j < i; ++j) {
            if (x[j] > x[k]) {
                k = j;
            }
        }
        double offset = 0.0;
        if (k > 0 && k + 1 < n) {
            const double a = x[k - 1];
            const double b = x[k];
            const double c = x[k + 1];
            const double d = a - 2.0 * b + c;
            if (d < 0.0) {
                offset = std::clamp(0.5 * (a - c) / d, -0.5, 0.5);
            }
        }
        crests.push_back({static_cast<double>(k) + offset, x[k]});
    }
    return crests;
}

}  // namespace

ResidualVibration EstimateResidualVibration(std::span<const double> values,
                                            double samplePeriodSeconds) {
    ResidualVibration r;
    if (values.size() < 8 || !(samplePeriodSeconds > 0.0)) {
        return r;
    }
    // The oscillation settles around the last quarter's level, not the range's mean.
    const std::size_t tail = values.size() - values.size() / 4;
    double level = 0.0;
    for (std::size_t i = tail; i < values.size(); ++i) {
        level += values[i];
    }
    level /= static_cast<double>(values.size() - tail);
    std::vector<double> x(values.begin(), values.end());
    double largest = 0.0;
    for (double& v : x) {
        v -= level;
        largest = std::max(largest, std::abs(v));
    }
    std::vector<Crest> crests = FindCrests(x);
    // Crests lost in the noise carry no information about the decay.
    const double noise = 0.02 * largest;
    while (!crests.empty() && crests.back().height <= noise) {
        crests.pop_back();
    }
    if (crests.size() < 3) {
        return r;
    }
    const double cycles = static_cast<double>(crests.size() - 1);
    const double periodSeconds =
        (crests.back().t - crests.front().t) * samplePeriodSeconds / cycles;
    const double delta = std::log(crests.front().height / crests.back().height) / cycles;
    r.found = true;
    r.crests = static_cast<int>(crests.size());
    r.dampedHz = 1.0 / periodSeconds;
    const double twoPi = 2.0 * std::numbers::pi;
    r.damping = std::max(0.0, delta) / std::sqrt(twoPi * twoPi + delta * delta);
    r.hz = r.dampedHz / std::sqrt(1.0 - r.damping * r.damping);
    return r;
}

double ZvDelaySeconds(double hz, double designDamping) {
    const double z = std::clamp(designDamping, 0.0, 0.99);
    return 0.5 / (hz * std::sqrt(1.0 - z * z));
}

double ZvResidual(double hz, double designDamping, double actualDamping) {
    const double zd = std::clamp(designDamping, 0.0, 0.99);
    const double za = std::clamp(actualDamping, 0.0, 0.99);
    const double k = std::exp(-zd * std::numbers::pi / std::sqrt(1.0 - zd * zd));
    const double a1 = 1.0 / (1.0 + k);
    const double a2 = k / (1.0 + k);
    const double t2 = ZvDelaySeconds(hz, zd);
    const double w = 2.0 * std::numbers::pi * hz;
    const double wd = w * std::sqrt(1.0 - za * za);
    // The usual measure of a shaper: the two impulses' oscillations added up at
    // the second impulse, relative to a single unit impulse's.
    const double grow = std::exp(za * w * t2);
    const double c = a1 + a2 * grow * std::cos(wd * t2);
    const double s = a2 * grow * std::sin(wd * t2);
    return std::exp(-za * w * t2) * std::hypot(c, s);
}

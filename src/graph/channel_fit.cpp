/*
 * Chooses a round step and a step-aligned window for a set of values. The extent starts at 0 on
 * both sides, so 0 is always part of it. The first step is sized for nine divisions, and the loop
 * accepts it or moves to the next round one.
 */
#include "graph/channel_fit.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// The smallest 1-2-5 step at or above `v`, within int.
double RoundStepAtLeast(double v) {
    // Written as a negation so that NaN also gives 1; the logarithm below then sees only values
    // above 1.
    if (!(v > 1.0)) {
        return 1.0;
    }
    const double decade = std::pow(10.0, std::floor(std::log10(v)));
    for (const double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * decade >= v) {
            return std::min(m * decade, static_cast<double>(INT_MAX));
        }
    }
    return std::min(10.0 * decade, static_cast<double>(INT_MAX));
}

double NextRoundStep(double step) {
    // The small addend keeps a power of ten from landing one decade too low when log10 rounds
    // down. The thresholds 1.5 and 3.5 likewise tolerate an inexact m.
    const double decade = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    const double m = step / decade;
    const double next = m < 1.5 ? 2.0 * decade : m < 3.5 ? 5.0 * decade : 10.0 * decade;
    return std::min(next, static_cast<double>(INT_MAX));
}

}  // namespace

ChannelFit FitChannel(std::span<const double> values) {
    double lo = 0.0;
    double hi = 0.0;
    for (const double v : values) {
        if (std::isfinite(v)) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    // Some room above and below: the data takes at most nine of the ten divisions.
    double step = RoundStepAtLeast((hi - lo) / (kFitDivisions - 1));
    for (;;) {
        const double first = std::floor(lo / step);
        const double last = std::ceil(hi / step);
        // Values from 0 to 95 start with step 20 and use 5 divisions; 2 of the 5 spare ones go
        // below, so the window is -40 to 160. With no finite value, used is raised to 1 and the
        // window is -4 to 6.
        const double used = std::max(1.0, last - first);
        if (used <= kFitDivisions || step >= INT_MAX) {
            // The spare divisions split below and above.
            const double spare = std::max(0.0, kFitDivisions - used);
            ChannelFit fit;
            fit.unitsPerDivision = static_cast<int>(step);
            fit.low = (first - std::floor(spare / 2.0)) * step;
            return fit;
        }
        step = NextRoundStep(step);
    }
}

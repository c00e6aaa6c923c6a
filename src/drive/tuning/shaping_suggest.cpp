/*
 * Estimates frequency and damping from the recording, then scores each oscillation count by
 * averaging ZvResidual over a band of dampings around the estimate and sorts the scores. Without a
 * found vibration it returns before any scoring.
 */
#include "drive/tuning/shaping_suggest.h"

#include <algorithm>

#include "drive/tuning/tuning_values.h"

ShapingProposal ProposeShaping(std::span<const double> values, double samplePeriodSeconds) {
    ShapingProposal p;
    p.vibration = EstimateResidualVibration(values, samplePeriodSeconds);
    if (!p.vibration.found) {
        return p;
    }
    // The scores and delays below use this limited frequency, not the measured one.
    p.frequencyHz = std::clamp(p.vibration.hz, 0.0, kMaxShapingFrequency);
    // A damping read off a short recording is rough: judge each choice over a
    // band around it rather than at one point.
    const double z = p.vibration.damping;
    // Damping 0.1 gives a band of 0.05 to 0.15 in steps of 0.01; damping 0.01 gives the minimum
    // spread, with points below 0 held at 0.
    const double spread = std::max(0.5 * z, 0.02);
    constexpr int kBandPoints = 11;
    for (int count = 1; count <= 15; ++count) {
        const auto ratio = RatioForOscillations(count);
        if (!ratio) {
            continue;
        }
        ShapingChoice c;
        c.oscillations = count;
        c.ratio = *ratio;
        double sum = 0.0;
        for (int i = 0; i < kBandPoints; ++i) {
            const double actual = std::max(0.0, z - spread + 2.0 * spread * i / (kBandPoints - 1));
            sum += ZvResidual(p.frequencyHz, c.ratio, actual);
        }
        c.residual = sum / kBandPoints;
        c.delaySeconds = ZvDelaySeconds(p.frequencyHz, c.ratio);
        p.ranked.push_back(c);
    }
    std::stable_sort(p.ranked.begin(), p.ranked.end(),
                     [](const ShapingChoice& a, const ShapingChoice& b) {
                         // Exact comparison keeps this a strict weak ordering, which a tolerance
                         // would break; full ties stay in count order.
                         if (a.residual != b.residual) {
                             return a.residual < b.residual;
                         }
                         return a.delaySeconds < b.delaySeconds;
                     });
    return p;
}

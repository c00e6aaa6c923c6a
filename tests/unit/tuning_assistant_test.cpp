/*
 * Runs the tuning suggestions on synthetic measurements whose answers are known. MeasuredSpectrum
 * builds a spectrum for the peak search and the notch proposals, and DecayingOscillation builds a
 * time signal for the vibration estimate and the shaping proposal. Both mix in pseudo-random
 * jitter from a fixed seed, so a run repeats exactly. The proposals build on the estimates:
 * notches are placed on spectrum peaks, and shaping ranks its choices for the vibration found in
 * the signal.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "drive/tuning/notch_suggest.h"
#include "drive/tuning/shaping_suggest.h"
#include "math/residual_vibration.h"
#include "math/spectrum_peaks.h"

namespace {

// A mechanical resonance as a drive measures it: a falling floor, second-order
// peaks, and a few percent of multiplicative noise (fixed seed).
struct Resonance {
    double hz;
    double gain;
    double damping;
};

std::vector<double> MeasuredSpectrum(const std::vector<Resonance>& resonances,
                                     double noise = 0.03) {
    std::vector<double> v(256);
    std::uint32_t state = 12345;
    for (std::size_t k = 0; k < v.size(); ++k) {
        const double f = kDriveSpectrumAxis.Hz(static_cast<double>(k));
        double value = 400.0 / (1.0 + f / 50.0);
        for (const Resonance& r : resonances) {
            // At u = 1 the added term is gain / (2 * damping): a gain of 120 with damping 0.02
            // adds 3000 to a floor of about 31 at 602 Hz.
            const double u = f / r.hz;
            value +=
                r.gain / std::sqrt((1 - u * u) * (1 - u * u) + 4 * r.damping * r.damping * u * u);
        }
        // The generator relies on unsigned arithmetic wrapping modulo 2^32. Dropping the low 8
        // bits leaves 24, so dividing by 2^24 gives a number in [0, 1), and jitter lies between
        // -noise and +noise.
        state = state * 1664525u + 1013904223u;
        const double jitter = (static_cast<double>(state >> 8) / 16777216.0 - 0.5) * 2.0 * noise;
        v[k] = value * (1.0 + jitter);
    }
    return v;
}

TEST(SpectrumPeaks, FindsTheResonancesOfMeasuredShapes) {
    const struct {
        const char* name;
        std::vector<Resonance> plant;
        std::vector<double> expectHz;  // highest first
        double toleranceHz;
    } cases[] = {
        {"single peak between bins", {{602, 120, 0.02}}, {602}, 1.0},
        {"two peaks", {{600, 180, 0.02}, {900, 120, 0.025}}, {600, 900}, 2.0},
        {"two close peaks", {{480, 150, 0.01}, {520, 100, 0.01}}, {480, 520}, 2.0},
        {"noisy floor, no peak", {}, {}, 0.0},
        {"peak at the band edge", {{1024, 200, 0.01}}, {1024}, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case without resonances gets 20 percent noise instead of 3, so that jitter alone
        // must not pass for a peak.
        const std::vector<double> v = MeasuredSpectrum(c.plant, c.plant.empty() ? 0.2 : 0.03);
        const std::vector<SpectrumPeak> peaks = FindSpectrumPeaks(v, kDriveSpectrumAxis);
        ASSERT_EQ(peaks.size(), c.expectHz.size());
        for (std::size_t i = 0; i < peaks.size(); ++i) {
            EXPECT_NEAR(peaks[i].hz, c.expectHz[i], c.toleranceHz) << "peak " << i;
            EXPECT_GE(peaks[i].SnrDb(), 6.0);
        }
    }
}

TEST(SpectrumPeaks, KeepsAtMostFiveHighestFirst) {
    std::vector<Resonance> plant;
    for (int i = 0; i < 7; ++i) {
        // Seven resonances from 150 to 870 Hz with gains from 40 to 160, so two have to be
        // dropped.
        plant.push_back({150.0 + 120.0 * i, 40.0 + 20.0 * i, 0.01});
    }
    const std::vector<SpectrumPeak> peaks =
        FindSpectrumPeaks(MeasuredSpectrum(plant), kDriveSpectrumAxis);
    ASSERT_EQ(peaks.size(), 5u);
    for (std::size_t i = 1; i < peaks.size(); ++i) {
        EXPECT_GE(peaks[i - 1].height, peaks[i].height);
    }
}

TEST(NotchProposal, TakesTheHighestPeaksWithinTheLimitsAndFlattensThem) {
    const std::vector<double> v = MeasuredSpectrum({{600, 180, 0.02}, {900, 120, 0.025}});
    std::array<NotchLimits, 2> limits{};
    auto proposals = ProposeNotches(v, limits);
    ASSERT_EQ(proposals.size(), 2u);
    EXPECT_EQ(proposals[0].notch, 1);
    EXPECT_NEAR(proposals[0].frequencyHz, 600, 2);
    EXPECT_NEAR(proposals[1].frequencyHz, 900, 2);
    // A notch takes three consecutive registers, in the order of Words(): 1, frequency, depth.
    EXPECT_EQ(proposals[0].FirstRegister(), 155);
    EXPECT_EQ(proposals[1].FirstRegister(), 158);
    for (const NotchProposal& p : proposals) {
        SCOPED_TRACE(p.notch);
        // The depth is the share left at the centre: a peak ten times as high as its floor gives
        // 10 percent. Fractions are rounded down.
        EXPECT_NEAR(p.depthPercent, std::floor(100 * p.peak.floor / p.peak.height), 0.0);
        EXPECT_EQ(p.Words()[0], 1);
        EXPECT_EQ(p.Words()[1], p.frequencyHz);
        EXPECT_EQ(p.Words()[2], p.depthPercent);
    }
    // The estimate after the notches: both peaks brought down near their floor.
    const std::vector<double> after = SpectrumAfterNotches(v, proposals);
    for (const NotchProposal& p : proposals) {
        EXPECT_GE(AttenuationDb(v, after, p.peak.bin), p.peak.SnrDb() - 3.0);
    }
    // Limits from the configuration win over the peak.
    limits[0] = {50, 500, 20, 100};
    proposals = ProposeNotches(v, limits);
    EXPECT_EQ(proposals[0].frequencyHz, 500);
    EXPECT_EQ(proposals[0].depthPercent, 20);
    EXPECT_TRUE(ProposeNotches(MeasuredSpectrum({}, 0.2), {}).empty());
}

TEST(NotchGain, LeavesTheDepthAtTheCentreAndPassesFarAway) {
    EXPECT_NEAR(NotchGain(600, 0.1, 600), 0.1, 1e-12);
    EXPECT_NEAR(NotchGain(600, 0.0, 600), 0.0, 1e-12);
    EXPECT_NEAR(NotchGain(600, 0.1, 60), 1.0, 0.01);
    EXPECT_NEAR(NotchGain(600, 1.0, 500), 1.0, 1e-12) << "depth 100 % is no notch";
}

// x(t) = level + A e^(-zeta w t) cos(wd t), sampled every `period` seconds.
std::vector<double> DecayingOscillation(double hz, double zeta, double period, double seconds,
                                        double noise) {
    std::vector<double> v;
    const double w = 2 * std::numbers::pi * hz;
    // Damping lowers the observed frequency from w to wd. zeta must stay below 1, or the root
    // leaves nothing to oscillate.
    const double wd = w * std::sqrt(1 - zeta * zeta);
    std::uint32_t state = 7;
    for (double t = 0; t < seconds; t += period) {
        state = state * 1664525u + 1013904223u;
        const double jitter = (static_cast<double>(state >> 8) / 16777216.0 - 0.5) * 2.0 * noise;
        v.push_back(1500.0 + 80.0 * std::exp(-zeta * w * t) * std::cos(wd * t) + jitter);
    }
    return v;
}

TEST(ResidualVibration, ReadsFrequencyAndDampingOfADecayingOscillation) {
    const struct {
        double hz, zeta, period, seconds;
    } cases[] = {
        {8.0, 0.05, 0.001, 1.0},
        {25.0, 0.1, 0.001, 0.5},
        {3.5, 0.02, 0.002, 3.0},
        {41.3, 0.13, 0.001, 0.3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hz << " Hz, damping " << c.zeta);
        // The signal may end in noise: at 25 Hz and damping 0.1 the amplitude falls from 80 to
        // about 0.03 within 0.5 s, well under the jitter of 0.3. The estimate has to hold in spite
        // of that tail.
        const ResidualVibration r = EstimateResidualVibration(
            DecayingOscillation(c.hz, c.zeta, c.period, c.seconds, 0.3), c.period);
        ASSERT_TRUE(r.found);
        EXPECT_NEAR(r.hz, c.hz, 0.02 * c.hz);
        EXPECT_NEAR(r.damping, c.zeta, 0.15 * c.zeta);
    }
    // A constant signal must report nothing found rather than a made-up frequency.
    const std::vector<double> flat(1000, 5.0);
    EXPECT_FALSE(EstimateResidualVibration(flat, 0.001).found);
}

TEST(ShapingProposal, RanksTheOscillationCountWhoseRatioMatchesFirst) {
    // The residual vanishes when the two damping ratios agree and grows when they differ.
    EXPECT_NEAR(ZvResidual(10, 0.1, 0.1), 0.0, 1e-9);
    EXPECT_GT(ZvResidual(10, 0.4, 0.05), 0.1);
    // Without damping the delay is half a period, 1 / (2 * 10) s.
    EXPECT_NEAR(ZvDelaySeconds(10, 0), 0.05, 1e-12);

    const ShapingProposal p = ProposeShaping(DecayingOscillation(12, 0.13, 0.001, 1.0, 0.1), 0.001);
    ASSERT_TRUE(p.vibration.found);
    EXPECT_NEAR(p.frequencyHz, 12, 0.24);
    // Fifteen oscillation counts are ranked, with the lowest residual in front.
    ASSERT_EQ(p.ranked.size(), 15u);
    EXPECT_EQ(p.ranked.front().oscillations, 5) << "the count whose ratio is 0.13";
    EXPECT_LE(p.ranked.front().residual, p.ranked.back().residual);
}

}  // namespace

/*
 * Computes a synthetic vibration spectrum and packs it for transfer. For each frequency on the
 * axis, MeasureSpectrum multiplies the plant's magnitude by the gain of both notches and by a
 * noise factor. SpectrumWords then turns such values into 16-bit words. No state outlives a call,
 * so equal settings and an equal seed give equal values.
 */
#include "sim/spectrum_model.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace sim {

namespace {

// Magnitude of a second-order system at r = f / centre. At r = 1 only the damping term is left and
// the result is 1 / (2 × damping): 0.02 gives 25, so the first mode adds 180 × 25 = 4500 at its
// peak.
double Resonance(double f, double centre, double damping) {
    const double r = f / centre;
    return 1.0 /
           std::sqrt((1.0 - r * r) * (1.0 - r * r) + (2.0 * damping * r) * (2.0 * damping * r));
}

}  // namespace

double SpectrumFrequency(int index) {
    return 4.0 * (index + 1);
}

double PlantMagnitude(double f) {
    // A falling rigid-body floor with two lightly damped modes on top.
    const double floor = 400.0 / (1.0 + f / 50.0);
    return floor + 180.0 * Resonance(f, kResonance1Hz, 0.02) +
           120.0 * Resonance(f, kResonance2Hz, 0.025);
}

double NotchGain(const NotchSetting& notch, double f) {
    if (!notch.on || notch.frequencyHz <= 0.0) {
        return 1.0;
    }
    constexpr double kWidthDamping = 0.3;
    // At the centre s² and w0² cancel and the gain is zetaDepth / kWidthDamping, that is depth /
    // 100: 25 percent leaves 0.25. At 100 percent numerator and denominator are equal, so the gain
    // is 1 everywhere.
    const double zetaDepth = kWidthDamping * std::clamp(notch.depthPercent, 0.0, 100.0) / 100.0;
    const double w0 = notch.frequencyHz;
    const std::complex<double> s(0.0, f);
    const std::complex<double> num = s * s + 2.0 * zetaDepth * w0 * s + w0 * w0;
    const std::complex<double> den = s * s + 2.0 * kWidthDamping * w0 * s + w0 * w0;
    return std::abs(num / den);
}

std::vector<double> MeasureSpectrum(const NotchSetting& first, const NotchSetting& second,
                                    std::uint32_t seed) {
    std::vector<double> values(kSpectrumValues);
    // The + 1 gives seed 0 a non-zero start; the xorshift steps below would keep a zero state at
    // zero.
    std::uint32_t state = seed * 2654435761U + 1U;
    for (int k = 0; k < kSpectrumValues; ++k) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The remainder 0..2000 maps to -1..1, so the factor stays within 0.97..1.03.
        const double noise = 1.0 + 0.03 * ((state % 2001U) / 1000.0 - 1.0);
        const double f = SpectrumFrequency(k);
        values[static_cast<std::size_t>(k)] =
            PlantMagnitude(f) * NotchGain(first, f) * NotchGain(second, f) * noise;
    }
    return values;
}

std::vector<std::uint16_t> SpectrumWords(const std::vector<double>& values) {
    std::vector<std::uint16_t> words;
    words.reserve(values.size() * 2);
    for (double v : values) {
        // Clamped before rounding so the result fits 32 signed bits. For example 1.5 becomes 98304
        // = 0x00018000, sent as 0x0001 and then 0x8000.
        const double clamped = std::clamp(v * 65536.0, -2147483648.0, 2147483647.0);
        const auto raw =
            static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(clamped)));
        words.push_back(static_cast<std::uint16_t>(raw >> 16));
        words.push_back(static_cast<std::uint16_t>(raw & 0xFFFF));
    }
    return words;
}

}  // namespace sim

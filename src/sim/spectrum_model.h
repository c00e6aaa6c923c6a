#pragma once
// The vibration spectrum the simulated drive measures on request (function
// 0x66): a mechanical plant with two resonances, shaped by the drive's two notch
// filters, plus a little measurement noise.
//
// Frequency axis: value k (0..255) belongs to 4 × (k + 1) Hz, the axis the
// spectrum page draws (4 Hz to 1024 Hz). The resonances sit at 600 Hz (k = 149)
// and 900 Hz (k = 224).
//
// Notch registers: 155 / 158 switch notch 1 / 2 on (non-zero), 156 / 159 are the
// centre frequencies in Hz, 157 / 160 the depths in percent: the gain left at
// the centre, so 0 is the deepest notch and 100 none. The width is fixed by the
// filter (a damping of 0.3).

#include <cstdint>
#include <vector>

namespace sim {

struct NotchSetting {
    bool on = false;
    double frequencyHz = 0.0;
    double depthPercent = 0.0;
};

inline constexpr int kSpectrumValues = 256;
inline constexpr double kResonance1Hz = 600.0;
inline constexpr double kResonance2Hz = 900.0;

double SpectrumFrequency(int index);  // Hz of value `index`
double PlantMagnitude(double frequencyHz);
double NotchGain(const NotchSetting& notch, double frequencyHz);  // 0..1

// The 256 values, noise seeded by `seed`.
std::vector<double> MeasureSpectrum(const NotchSetting& first, const NotchSetting& second,
                                    std::uint32_t seed);

// 512 words: each value in Q16.16, signed, high word first.
std::vector<std::uint16_t> SpectrumWords(const std::vector<double>& values);

}  // namespace sim

#pragma once
// The tuning assistant's notch proposal: the highest resonance of a measured
// spectrum for notch 1, the next for notch 2, each within the ranges the
// configuration gives the notch registers, and the spectrum to expect after.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "math/spectrum_peaks.h"

class CReadCfgFile;

// The spectrum page's axis: value k lies at 4 (k + 1) Hz.
inline constexpr SpectrumAxis kDriveSpectrumAxis{4.0, 4.0};

struct NotchLimits {
    int minHz = 50;
    int maxHz = 5000;
    int minDepth = 0;  // percent of gain left at the centre: 0 is the deepest
    int maxDepth = 100;
};

// The limits of the parameter rows behind the notch registers, where the
// configuration has them; the defaults otherwise.
NotchLimits NotchLimitsFromConfig(const CReadCfgFile& cfg, int notch);

struct NotchProposal {
    int notch = 1;  // 1 or 2
    int frequencyHz = 0;
    int depthPercent = 100;
    SpectrumPeak peak;
    // The words for the notch's three registers: on, frequency, depth.
    std::array<std::uint16_t, 3> Words() const;
    int FirstRegister() const;  // 155 for notch 1, 158 for notch 2
};

// One proposal per notch for the highest peaks; fewer when fewer peaks stand out.
std::vector<NotchProposal> ProposeNotches(std::span<const double> spectrum,
                                          const std::array<NotchLimits, 2>& limits);

// The measurement times the proposed notches' response.
std::vector<double> SpectrumAfterNotches(std::span<const double> spectrum,
                                         std::span<const NotchProposal> notches);

// How much lower `after` is than `before` at a bin, in dB (positive: lower).
double AttenuationDb(std::span<const double> before, std::span<const double> after,
                     std::size_t bin);

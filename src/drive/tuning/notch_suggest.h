#pragma once
// The tuning assistant's notch proposal. It starts from the notches as the
// drive holds them: the spectrum is measured through them, so their effect is
// divided out first to see the machine's own resonances. A resonance an enabled
// notch covers stays on that notch (its depth refined when that helps); a
// resonance no notch covers gets a switched-off notch. A change is proposed
// only where it lowers a resonance by more than a small margin, so applying a
// proposal and measuring again proposes nothing.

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
    // Whether the configuration has rows for the frequency and the depth:
    // without them the limits above are guesses, and nothing is written.
    bool configured = false;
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

// One notch as the drive holds it (registers 155..157 or 158..160).
struct NotchSetting {
    bool on = false;
    int frequencyHz = 0;
    int depthPercent = 100;
    bool operator==(const NotchSetting&) const = default;
    bool Active() const { return on && frequencyHz > 0; }
};
using NotchSettings = std::array<NotchSetting, 2>;
// From the six words of registers 155..160.
NotchSettings NotchSettingsFromWords(std::span<const std::uint16_t, 6> words);

// A register the proposal changes, with the word it holds now.
struct NotchRegisterChange {
    int address = 0;
    std::uint16_t from = 0;
    std::uint16_t to = 0;
};

// Between a new notch and the resonance it is for, or a notch in place and a
// resonance it counts as covering.
inline constexpr double kNotchCoverFraction = 0.05;
inline constexpr double kNotchCoverMinHz = 12.0;
// A change that lowers no resonance by more than this is not proposed.
inline constexpr double kNotchMarginDb = 3.0;

struct NotchPlan {
    std::array<std::uint16_t, 6> currentWords{};  // registers 155..160 as read
    NotchSettings current;
    NotchSettings proposed;
    // The machine's resonances, highest first, with the notches in place
    // divided out of the measurement.
    std::vector<SpectrumPeak> resonances;
    // Per resonance: the notch that covers it now (0: none), and the one that
    // would after the proposal.
    std::vector<int> coveredBy;
    std::vector<int> proposedFor;
    // The notches that change, in notch order.
    std::vector<NotchProposal> proposals;
    // Registers to write, frequency and depth before the switch of each notch.
    std::vector<NotchRegisterChange> Changes() const;
    bool Empty() const { return proposals.empty(); }
};

// `words`: registers 155..160 as the drive holds them while it measured.
// `only` (1 or 2) lets just that notch change; 0 lets both.
NotchPlan PlanNotches(std::span<const double> spectrum, std::span<const std::uint16_t, 6> words,
                      const std::array<NotchLimits, 2>& limits, int only = 0);

// The plan for a drive with both notches switched off.
std::vector<NotchProposal> ProposeNotches(std::span<const double> spectrum,
                                          const std::array<NotchLimits, 2>& limits);

// The measurement with the notches in place divided out.
std::vector<double> SpectrumWithoutNotches(std::span<const double> spectrum,
                                           const NotchSettings& notches);
// The measurement as it should look after the plan: the notches in place
// divided out, the proposed ones applied.
std::vector<double> SpectrumAfterPlan(std::span<const double> spectrum, const NotchPlan& plan);

// The measurement times the proposed notches' response.
std::vector<double> SpectrumAfterNotches(std::span<const double> spectrum,
                                         std::span<const NotchProposal> notches);

// How much lower `after` is than `before` at a bin, in dB (positive: lower).
double AttenuationDb(std::span<const double> before, std::span<const double> after,
                     std::size_t bin);

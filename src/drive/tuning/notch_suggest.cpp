/*
 * Works out which of the two notch filters to change from a measured spectrum. PlanNotches decodes
 * the drive's six notch words, divides the present notches out of the measurement and searches the
 * result for peaks. A first pass deepens notches that already cover a peak, a second gives
 * uncovered peaks to idle notches; both build on plan.proposed, so each trial is judged with the
 * changes accepted before it. The accepted notches become proposals, which NotchPlan::Changes
 * compares with the words read to list the registers to write. Notch numbers count from 1, array
 * indexes from 0.
 */
#include "drive/tuning/notch_suggest.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/register_map.h"
#include "config/read_cfg_file.h"
#include "drive/params/param_rules.h"

namespace {

// The parameter row of a register: group = address / 100, row = address % 100.
bool RowLimits(const CReadCfgFile& cfg, int address, int& minimum, int& maximum) {
    const int group = address / regmap::kParamGroupStride;
    const int row = address % regmap::kParamGroupStride;
    if (group < 0 || group >= regmap::kParamGroupCount ||
        static_cast<std::size_t>(row) >=
            cfg.parameterTables[static_cast<std::size_t>(group)].size()) {
        return false;
    }
    const ParameterLimits l = GetParameterLimits(cfg, group, row);
    // Swapped limits count as no row, because std::clamp in the planner needs minimum <= maximum.
    if (l.minimum > l.maximum) {
        return false;
    }
    minimum = l.minimum;
    maximum = l.maximum;
    return true;
}

// Keeps the divisions and logarithms defined: zero, a negative value, NaN and infinity all become
// the smallest normal double.
double Positive(double v) {
    return v > 0.0 && std::isfinite(v) ? v : std::numeric_limits<double>::min();
}

}  // namespace

NotchLimits NotchLimitsFromConfig(const CReadCfgFile& cfg, int notch) {
    NotchLimits limits;
    const int first = regmap::kNotchFirst + (notch == 2 ? 3 : 0);
    int lo = 0;
    int hi = 0;
    bool frequencyRow = false;
    bool depthRow = false;
    // A maximum of 0 is refused: the minimum is raised to 1, since a notch at 0 Hz is not active,
    // and the range would be upside down.
    if (RowLimits(cfg, first + 1, lo, hi) && hi > 0) {
        limits.minHz = std::max(lo, 1);
        limits.maxHz = hi;
        frequencyRow = true;
    }
    if (RowLimits(cfg, first + 2, lo, hi)) {
        limits.minDepth = lo;
        limits.maxDepth = hi;
        depthRow = true;
    }
    limits.configured = frequencyRow && depthRow;
    return limits;
}

std::array<std::uint16_t, 3> NotchProposal::Words() const {
    return {1, static_cast<std::uint16_t>(frequencyHz), static_cast<std::uint16_t>(depthPercent)};
}

int NotchProposal::FirstRegister() const {
    return regmap::kNotchFirst + (notch == 2 ? 3 : 0);
}

NotchSettings NotchSettingsFromWords(std::span<const std::uint16_t, 6> words) {
    NotchSettings out;
    for (std::size_t n = 0; n < out.size(); ++n) {
        out[n].on = words[3 * n] != 0;
        out[n].frequencyHz = words[3 * n + 1];
        out[n].depthPercent = words[3 * n + 2];
    }
    return out;
}

namespace {

// The notches' response at `hz`; a notch switched off passes everything.
double GainOf(const NotchSettings& notches, double hz) {
    // The notches act in series, so their gains multiply. The depth word may hold up to 65535 and
    // is clamped to a valid percentage.
    double gain = 1.0;
    for (const NotchSetting& n : notches) {
        if (n.Active()) {
            gain *= NotchGain(n.frequencyHz, std::clamp(n.depthPercent, 0, 100) / 100.0, hz);
        }
    }
    return gain;
}

// The reach on either side is 12 Hz up to a centre of 240 Hz and 5% above that: a notch at 1000 Hz
// covers 950 to 1050 Hz.
bool Covers(const NotchSetting& n, double hz) {
    return n.Active() && std::abs(hz - n.frequencyHz) <=
                             std::max(kNotchCoverMinHz, kNotchCoverFraction * n.frequencyHz);
}

// Deep enough to bring the peak down to its floor: the gain left at the
// centre is the floor over the height, rounded down to a deeper notch.
int DepthFor(const SpectrumPeak& p, const NotchLimits& l) {
    // A floor of 1 under a height of 8 gives a gain of 0.125, so a depth of 12 percent before the
    // limits apply.
    const double gain = Positive(p.floor) / Positive(p.height);
    return std::clamp(static_cast<int>(std::floor(100.0 * gain)), l.minDepth, l.maxDepth);
}

// How much lower the resonance would be with `after` than with `before`, in dB.
double GainDb(const NotchSettings& before, const NotchSettings& after, double hz) {
    return 20.0 * std::log10(Positive(GainOf(before, hz)) / Positive(GainOf(after, hz)));
}

// A notch in place divides the measurement by at most this much: a deep
// notch's centre holds little but noise.
constexpr double kSmallestGain = 1e-3;

}  // namespace

std::vector<double> SpectrumWithoutNotches(std::span<const double> spectrum,
                                           const NotchSettings& notches) {
    std::vector<double> plant(spectrum.begin(), spectrum.end());
    for (std::size_t k = 0; k < plant.size(); ++k) {
        const double hz = kDriveSpectrumAxis.Hz(static_cast<double>(k));
        plant[k] /= std::max(GainOf(notches, hz), kSmallestGain);
    }
    return plant;
}

// A notch the plan leaves alone is divided out and multiplied back in, so its bins return to the
// measurement except where kSmallestGain bounded the division.
std::vector<double> SpectrumAfterPlan(std::span<const double> spectrum, const NotchPlan& plan) {
    std::vector<double> after = SpectrumWithoutNotches(spectrum, plan.current);
    for (std::size_t k = 0; k < after.size(); ++k) {
        after[k] *= GainOf(plan.proposed, kDriveSpectrumAxis.Hz(static_cast<double>(k)));
    }
    return after;
}

NotchPlan PlanNotches(std::span<const double> spectrum, std::span<const std::uint16_t, 6> words,
                      const std::array<NotchLimits, 2>& limits, int only) {
    NotchPlan plan;
    std::copy(words.begin(), words.end(), plan.currentWords.begin());
    plan.current = NotchSettingsFromWords(words);
    plan.proposed = plan.current;
    plan.resonances =
        FindSpectrumPeaks(SpectrumWithoutNotches(spectrum, plan.current), kDriveSpectrumAxis);
    const auto mayChange = [only](std::size_t n) {
        return only == 0 || static_cast<int>(n) + 1 == only;
    };
    plan.coveredBy.assign(plan.resonances.size(), 0);
    for (std::size_t r = 0; r < plan.resonances.size(); ++r) {
        for (std::size_t n = 0; n < plan.current.size(); ++n) {
            if (Covers(plan.current[n], plan.resonances[r].hz)) {
                plan.coveredBy[r] = static_cast<int>(n) + 1;
                break;
            }
        }
    }
    plan.proposedFor = plan.coveredBy;
    // Holds the peak that justified each notch's change and marks that notch as taken. The
    // pointers lead into plan.resonances, which must not grow or be reordered until the proposals
    // are built.
    std::array<const SpectrumPeak*, 2> reason{};
    // A notch in place keeps its resonance; only a deeper setting that lowers
    // it by more than the margin is proposed (never a shallower one).
    for (std::size_t r = 0; r < plan.resonances.size(); ++r) {
        const int covering = plan.coveredBy[r];
        if (covering == 0) {
            continue;
        }
        const auto n = static_cast<std::size_t>(covering - 1);
        if (!mayChange(n) || reason[n] != nullptr) {
            continue;
        }
        const SpectrumPeak& p = plan.resonances[r];
        NotchSettings refined = plan.proposed;
        refined[n].depthPercent = DepthFor(p, limits[n]);
        // A smaller percentage is deeper. Going from 30 to 12 percent gains about 8 dB at the
        // centre and passes the 3 dB margin; 30 to 25 gains about 1.6 dB and does not.
        if (refined[n].depthPercent < plan.current[n].depthPercent &&
            GainDb(plan.proposed, refined, p.hz) > kNotchMarginDb) {
            plan.proposed = refined;
            reason[n] = &p;
        }
    }
    // A resonance nothing covers gets a notch that is switched off, highest first.
    for (std::size_t r = 0; r < plan.resonances.size(); ++r) {
        if (plan.coveredBy[r] != 0) {
            continue;
        }
        const SpectrumPeak& p = plan.resonances[r];
        for (std::size_t n = 0; n < plan.proposed.size(); ++n) {
            if (!mayChange(n) || plan.current[n].Active() || reason[n] != nullptr) {
                continue;
            }
            NotchSettings placed = plan.proposed;
            placed[n].on = true;
            placed[n].frequencyHz =
                std::clamp(static_cast<int>(std::lround(p.hz)), limits[n].minHz, limits[n].maxHz);
            placed[n].depthPercent = DepthFor(p, limits[n]);
            // Judged at the peak, not at the notch centre: if the limits pushed a notch for 20 Hz
            // up to 50 Hz, it must still lower the 20 Hz peak by the margin.
            if (GainDb(plan.proposed, placed, p.hz) > kNotchMarginDb) {
                plan.proposed = placed;
                reason[n] = &p;
                plan.proposedFor[r] = static_cast<int>(n) + 1;
            }
            // Only the first free notch is tried. A refused trial leaves it free for the next
            // lower peak.
            break;
        }
    }
    for (std::size_t n = 0; n < plan.proposed.size(); ++n) {
        if (reason[n] == nullptr) {
            continue;
        }
        NotchProposal proposal;
        proposal.notch = static_cast<int>(n) + 1;
        proposal.frequencyHz = plan.proposed[n].frequencyHz;
        proposal.depthPercent = plan.proposed[n].depthPercent;
        proposal.peak = *reason[n];
        plan.proposals.push_back(proposal);
    }
    return plan;
}

std::vector<NotchRegisterChange> NotchPlan::Changes() const {
    std::vector<NotchRegisterChange> out;
    for (const NotchProposal& p : proposals) {
        const auto words = p.Words();
        const auto first = static_cast<std::size_t>(p.FirstRegister() - regmap::kNotchFirst);
        // Frequency and depth before the switch, so the filter never runs on
        // a half-written setting; a word that already holds its value stays.
        for (const std::size_t i : {std::size_t{1}, std::size_t{2}, std::size_t{0}}) {
            // Deepening notch 1 from 30 to 12 percent yields a single change, at register 157; its
            // switch and frequency words already match.
            const std::uint16_t from = currentWords[first + i];
            // A switch that is on stays as it is, whatever non-zero word it holds.
            const bool same = i == 0 ? (from != 0) == (words[i] != 0) : from == words[i];
            if (!same) {
                out.push_back({p.FirstRegister() + static_cast<int>(i), from, words[i]});
            }
        }
    }
    return out;
}

std::vector<NotchProposal> ProposeNotches(std::span<const double> spectrum,
                                          const std::array<NotchLimits, 2>& limits) {
    // Zero words decode as two switched-off notches: nothing is divided out or covered, so each
    // proposal comes from the second pass.
    const std::array<std::uint16_t, 6> off{};
    return PlanNotches(spectrum, off, limits).proposals;
}

std::vector<double> SpectrumAfterNotches(std::span<const double> spectrum,
                                         std::span<const NotchProposal> notches) {
    std::vector<double> after(spectrum.begin(), spectrum.end());
    for (std::size_t k = 0; k < after.size(); ++k) {
        const double hz = kDriveSpectrumAxis.Hz(static_cast<double>(k));
        for (const NotchProposal& n : notches) {
            after[k] *= NotchGain(n.frequencyHz, n.depthPercent / 100.0, hz);
        }
    }
    return after;
}

double AttenuationDb(std::span<const double> before, std::span<const double> after,
                     std::size_t bin) {
    // A bin outside either span reports 0 dB, the same as no change. Within both, 10 falling to 1
    // reports 20 dB.
    if (bin >= before.size() || bin >= after.size()) {
        return 0.0;
    }
    return 20.0 * std::log10(Positive(before[bin]) / Positive(after[bin]));
}

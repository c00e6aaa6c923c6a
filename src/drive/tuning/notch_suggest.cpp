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
    if (l.minimum > l.maximum) {
        return false;
    }
    minimum = l.minimum;
    maximum = l.maximum;
    return true;
}

double Positive(double v) {
    return v > 0.0 && std::isfinite(v) ? v : std::numeric_limits<double>::min();
}

}  // namespace

NotchLimits NotchLimitsFromConfig(const CReadCfgFile& cfg, int notch) {
    NotchLimits limits;
    const int first = regmap::kNotchFirst + (notch == 2 ? 3 : 0);
    int lo = 0;
    int hi = 0;
    if (RowLimits(cfg, first + 1, lo, hi) && hi > 0) {
        limits.minHz = std::max(lo, 1);
        limits.maxHz = hi;
    }
    if (RowLimits(cfg, first + 2, lo, hi)) {
        limits.minDepth = lo;
        limits.maxDepth = hi;
    }
    return limits;
}

std::array<std::uint16_t, 3> NotchProposal::Words() const {
    return {1, static_cast<std::uint16_t>(frequencyHz), static_cast<std::uint16_t>(depthPercent)};
}

int NotchProposal::FirstRegister() const {
    return regmap::kNotchFirst + (notch == 2 ? 3 : 0);
}

std::vector<NotchProposal> ProposeNotches(std::span<const double> spectrum,
                                          const std::array<NotchLimits, 2>& limits) {
    std::vector<NotchProposal> out;
    const std::vector<SpectrumPeak> peaks = FindSpectrumPeaks(spectrum, kDriveSpectrumAxis);
    for (std::size_t i = 0; i < peaks.size() && i < 2; ++i) {
        const SpectrumPeak& p = peaks[i];
        const NotchLimits& l = limits[i];
        NotchProposal n;
        n.notch = static_cast<int>(i) + 1;
        n.peak = p;
        n.frequencyHz = std::clamp(static_cast<int>(std::lround(p.hz)), l.minHz, l.maxHz);
        // Deep enough to bring the peak down to its floor: the gain left at the
        // centre is the floor over the height, rounded down to a deeper notch.
        const double gain = Positive(p.floor) / Positive(p.height);
        n.depthPercent =
            std::clamp(static_cast<int>(std::floor(100.0 * gain)), l.minDepth, l.maxDepth);
        out.push_back(n);
    }
    return out;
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
    if (bin >= before.size() || bin >= after.size()) {
        return 0.0;
    }
    return 20.0 * std::log10(Positive(before[bin]) / Positive(after[bin]));
}

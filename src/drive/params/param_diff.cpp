/*
 * Compares two value sets by position and sums up the result. DiffParameterValues makes the list;
 * the other two functions take such a list and count it by group or filter it, keeping its order.
 */
#include "drive/params/param_diff.h"

#include <algorithm>

std::vector<ParameterDifference> DiffParameterValues(const ParameterGroupValues& a,
                                                     const ParameterGroupValues& b) {
    std::vector<ParameterDifference> out;
    for (std::size_t g = 0; g < a.size(); ++g) {
        // With 3 rows in one set and 5 in the other, only the first 3 are compared.
        const std::size_t rows = std::min(a[g].size(), b[g].size());
        for (std::size_t r = 0; r < rows; ++r) {
            if (a[g][r] != b[g][r]) {
                out.push_back({{static_cast<int>(g), static_cast<int>(r)}, a[g][r], b[g][r]});
            }
        }
    }
    return out;
}

std::array<int, 5> DifferencesPerGroup(const std::vector<ParameterDifference>& diffs) {
    std::array<int, 5> counts{};
    for (const auto& d : diffs) {
        // A group outside 0 to 4 is not counted, as it would index past the array.
        if (d.at.group >= 0 && d.at.group < 5) {
            ++counts[static_cast<std::size_t>(d.at.group)];
        }
    }
    return counts;
}

std::vector<ParameterDifference> IdentityDifferences(
    const CReadCfgFile& cfg, const std::vector<ParameterDifference>& diffs) {
    std::vector<ParameterDifference> out;
    for (const auto& d : diffs) {
        if (IsIdentityParameter(cfg, d.at.group, d.at.row)) {
            out.push_back(d);
        }
    }
    return out;
}

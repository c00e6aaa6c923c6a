#pragma once
// Row-by-row comparison of two sets of parameter values (the drive and a file,
// or two files).

#include <array>
#include <cstdint>
#include <vector>

#include "config/read_cfg_file.h"
#include "drive/params/param_roles.h"
#include "drive/params/parameter_file.h"

struct ParameterDifference {
    ParameterRef at;
    std::int16_t a = 0;
    std::int16_t b = 0;
};

// Rows present in both whose values differ, P0 first, rows in order. Rows that
// only one side has are not compared (a file is loaded only when its counts
// fit the configuration, so both sides normally have the same rows).
std::vector<ParameterDifference> DiffParameterValues(const ParameterGroupValues& a,
                                                     const ParameterGroupValues& b);

// How many of the differences fall in each group.
std::array<int, 5> DifferencesPerGroup(const std::vector<ParameterDifference>& diffs);

// The differences in rows that name the unit: a file taken from another model
// or software version.
std::vector<ParameterDifference> IdentityDifferences(const CReadCfgFile& cfg,
                                                     const std::vector<ParameterDifference>& diffs);

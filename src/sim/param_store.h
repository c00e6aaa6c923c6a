#pragma once
// The drive's parameters 0..499: values in force, factory values, and the file
// that keeps them across restarts ("stored permanently").

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "sim/sim_config.h"

namespace sim {

using ParameterWords = std::array<std::uint16_t, kParameterCount>;

// Factory value of every parameter: the one its table row names, else 0 (JOG
// speed 100 rpm, JOG ramps 200 ms), moved into the row's limits (the lower limit when the limits
// are crossed); rows without a table entry are 0.
ParameterWords FactoryValues(const SimConfig& config);

// Writes the words to `path` through a temporary file and a rename, so a failed
// store never destroys the previous file.
bool SaveParameters(const std::filesystem::path& path, const ParameterWords& words,
                    std::string* error);

// Reads a file written by SaveParameters over `words`; lines it does not
// understand are skipped. False when the file cannot be opened or is not one.
bool LoadParameters(const std::filesystem::path& path, ParameterWords& words);

}  // namespace sim

#pragma once
// The five parameter groups as CSV (UTF-8, CRLF line ends): group, number,
// name, drive value, file value, minimum, maximum, then the descriptive
// columns under the labels the configuration gives them.

#include <string>

#include "config/read_cfg_file.h"
#include "drive/params/parameter_file.h"

// `drive` / `file` may be null: their column stays empty.
std::string ParameterCsv(const CReadCfgFile& cfg, const ParameterGroupValues* drive,
                         const ParameterGroupValues* file);

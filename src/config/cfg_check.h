#pragma once
// The check behind `kelvaractl config check`: reads a configuration file as the
// program does and lists every line that was dropped or had no effect.

#include <filesystem>
#include <string>

#include "config/cfg_finding.h"
#include "config/read_cfg_file.h"

struct CfgCheckResult {
    bool readable = false;  // opened and read to its end without a read error
    CReadCfgFile cfg;       // the lists as the program would hold them
    CfgFindings findings;   // in file order; file-wide findings last
};

CfgCheckResult CheckConfigFile(const std::filesystem::path& path);

// "<file>:<line>: section <n>: <reason>", the form editors and build tools jump to.
std::string FormatFinding(const std::string& fileName, const CfgFinding& finding);

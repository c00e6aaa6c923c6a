#pragma once
// What the configuration check reports: a line of Define.cfg that was dropped
// or had no effect, and why.

#include <string>
#include <vector>

struct CfgFinding {
    int line = 0;        // 1-based line as an editor counts it; 0 when it concerns the file
    int section = -1;    // section the line belongs to, -1 outside any section
    std::string reason;  // UTF-8
};

using CfgFindings = std::vector<CfgFinding>;

/*
 * Reads a configuration file while collecting findings, then adds one for each Show Screen text
 * the program uses beyond those the file defines. A finding is formatted separately, as a single
 * line of text.
 */
#include "config/cfg_check.h"

#include "config/show_screen_numbers.h"

CfgCheckResult CheckConfigFile(const std::filesystem::path& path) {
    CfgCheckResult result;
    result.readable = result.cfg.ReadConfigFile(path, &result.findings);
    if (!result.readable) {
        return result;
    }
    const std::size_t defined = result.cfg.showScreenTexts.size();
    for (int number : kUsedShowScreenTexts) {
        // Texts count from 0: with 10 defined, 9 is the last valid number and 10 is reported.
        if (static_cast<std::size_t>(number) >= defined) {
            result.findings.push_back(
                {0, 0,
                 "Show Screen text " + std::to_string(number) +
                     " is used by the program but not defined (the file defines " +
                     std::to_string(defined) + " texts)"});
        }
    }
    return result;
}

std::string FormatFinding(const std::string& fileName, const CfgFinding& finding) {
    std::string out = fileName + ":";
    if (finding.line > 0) {
        out += std::to_string(finding.line) + ":";
    }
    out += " ";
    if (finding.section >= 0) {
        out += "section " + std::to_string(finding.section) + ": ";
    }
    return out + finding.reason;
}

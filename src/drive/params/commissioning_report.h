#pragma once
// The commissioning report's content as HTML (printed to PDF by the page):
// the drive's identity from its read-only parameters, the date, the rows that
// differ from a chosen baseline file, the operator's remark and the change
// journal's entries of the session.

#include <string>
#include <vector>

#include "config/read_cfg_file.h"
#include "drive/app/change_journal.h"
#include "drive/params/param_diff.h"

struct CommissioningReport {
    std::string date;                              // as it should be printed
    std::vector<ParameterRef> identity;            // rows naming the drive
    ParameterGroupValues drive;                    // the drive's values now
    std::string baselineName;                      // empty: no baseline chosen
    std::vector<ParameterDifference> differences;  // a = drive, b = baseline
    std::u16string remark;
    std::vector<JournalEntry> journal;
};

// Every text from the configuration, the file name and the remark is escaped.
std::string CommissioningReportHtml(const CReadCfgFile& cfg, const CommissioningReport& report);

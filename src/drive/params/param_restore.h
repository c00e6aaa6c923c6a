#pragma once
// Putting a saved set of parameters back on the drive: only the rows that
// differ are written, and the drive is read again afterwards to prove that it
// holds the saved values.

#include <string>
#include <vector>

#include "drive/app/kelvara_app.h"
#include "drive/params/param_write.h"

struct RestoreOutcome {
    bool ok = false;       // everything written, nothing left different
    WritePlan plan;        // what was sent and what was left out on purpose
    WriteOutcome write;    // the writes and their read-backs
    std::u16string error;  // a failed read, or the failed write's message
    // Writable rows that still differ from the saved values after the final read.
    std::vector<ReadBackMismatch> left;
};

// Reads the drive, writes the differing writable rows (rows of the unit or the
// line only when `picked` says so), reads every group again and compares.
RestoreOutcome RestoreParameters(CKelvaraApp& app, const ParameterGroupValues& saved,
                                 const RowPredicate& picked = nullptr);

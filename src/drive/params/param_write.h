#pragma once
// Writing chosen parameter rows to the drive and proving that it holds them:
// the rows are checked against their limits before anything is sent, read-only
// rows are never sent, rows of the unit or the line only when picked on
// purpose, and every register written is read back at once, since a drive may
// clamp or ignore a value and still acknowledge it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "drive/app/kelvara_app.h"
#include "drive/params/param_roles.h"
#include "drive/params/parameter_file.h"

struct PlannedWrite {
    ParameterRef at;
    std::int16_t value = 0;
};

using RowPredicate = std::function<bool(int group, int row)>;

struct WritePlanInput {
    const ParameterGroupValues* target = nullptr;  // the values wanted
    // What the drive holds now; rows equal to it are not sent. None: every
    // chosen row is sent.
    const ParameterGroupValues* drive = nullptr;
    RowPredicate chosen;  // none: every row
    RowPredicate picked;  // chosen on purpose, one by one; none: no row
    // Rows outside their limits are left as the drive has them instead of
    // stopping the whole plan; their messages go to `leftOutOfLimits`.
    bool leaveOutOfLimits = false;
};

struct WritePlan {
    std::vector<PlannedWrite> writes;  // P0 first, each group from its last row down
    // Out-of-range messages of rows that would be sent: nothing may be sent
    // while this is not empty.
    std::vector<std::u16string> outOfLimits;
    std::vector<std::u16string> leftOutOfLimits;  // not sent, by the input's choice
    std::vector<ParameterRef> skippedLine;        // differ, but belong to the unit or the line
    std::vector<ParameterRef> skippedReadOnly;    // differ, but the drive does not take them
};

WritePlan PlanParameterWrites(const CReadCfgFile& cfg, const WritePlanInput& input);

struct ReadBackMismatch {
    ParameterRef at;
    std::int16_t written = 0;
    std::int16_t readBack = 0;
};

struct WriteOutcome {
    bool ok = false;       // every planned write acknowledged and read back
    bool stopped = false;  // the application's request gate ended it between requests
    int written = 0;       // registers acknowledged
    int failedRegister = -1;
    // The failing request's message, beginning with a comma as the group
    // write's does.
    std::u16string errorText;
    std::vector<ReadBackMismatch> mismatches;  // read back, but not what was written
};

// Sends the plan's writes in order (four attempts each, as the group write) and
// reads each register back right after it; stops at the first write or
// read-back that fails, or where the application's request gate says stop. The image takes the
// read-back words; each register gets one journal entry with its read-back. `progress` (optional)
// is told the count done so far. An empty plan sends nothing and succeeds. A plan with out-of-range
// rows sends nothing and fails.
WriteOutcome WritePlannedRows(CKelvaraApp& app, const WritePlan& plan,
                              const std::function<void(int done)>& progress = nullptr);

// "P1-02 Name: 写入 500, 读回 300".
std::u16string ReadBackMismatchText(const CReadCfgFile& cfg, const ReadBackMismatch& m);

// Rows of `target` that the drive's image (as last read) does not hold, among
// the rows a write of `target` would have sent (writable rows); for checking
// a whole-group import after its read-back.
std::vector<ReadBackMismatch> ImageMismatches(const CKelvaraApp& app,
                                              const ParameterGroupValues& target);

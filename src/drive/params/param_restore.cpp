/*
 * Restores saved parameters in a fixed order: read the drive, plan the differing rows, write them,
 * read again and compare. Each failing step returns early with ok still false.
 */
#include "drive/params/param_restore.h"

#include "drive/params/param_commands.h"
#include "drive/params/param_rules.h"

namespace {

// Rows left out on purpose are not counted as left behind.
bool LeftOut(const WritePlan& plan, const ParameterRef& at) {
    for (const auto& r : plan.skippedLine) {
        if (r == at) {
            return true;
        }
    }
    return false;
}

}  // namespace

RestoreOutcome RestoreParameters(CKelvaraApp& app, const ParameterGroupValues& saved,
                                 const RowPredicate& picked) {
    RestoreOutcome out;
    if (!ReadAllParameterGroups(app, nullptr, &out.error)) {
        return out;
    }
    // Copied before any write, so the plan compares the saved values with what the drive held at
    // the start.
    const ParameterGroupValues drive = GroupsFromImage(app.paramImage.Words(), app.paramCount);
    WritePlanInput input;
    input.target = &saved;
    input.drive = &drive;
    input.picked = picked;
    out.plan = PlanParameterWrites(app.cfg, input);
    // One value outside its limits stops the whole restore before anything is written; error stays
    // empty here, and the plan tells why.
    if (!out.plan.outOfLimits.empty()) {
        return out;
    }
    out.write = WritePlannedRows(app, out.plan);
    // A negative register means that no write failed.
    if (out.write.failedRegister >= 0) {
        out.error = out.write.errorText;
        return out;
    }
    // Read again as a whole: a write may have moved another register as well.
    if (!ReadAllParameterGroups(app, nullptr, &out.error)) {
        return out;
    }
    for (const auto& m : ImageMismatches(app, saved)) {
        if (!LeftOut(out.plan, m.at)) {
            out.left.push_back(m);
        }
    }
    out.ok = out.left.empty();
    return out;
}

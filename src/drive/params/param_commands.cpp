/*
 * Runs the parameter page's longer exchanges with the drive: reading the groups, checking and
 * importing file values, and sending one-register commands. ImportParameterGroups does not check
 * limits itself, so a caller has to look at ImportLimitViolations or ImportLimitRows beforehand.
 * Reads go into the app's parameter image, which is also what the import compares its values with.
 * SlowRequestTimeouts brackets a command the drive may answer slowly.
 */
#include "drive/params/param_commands.h"

#include <algorithm>

#include "base/text_util.h"
#include "drive/app/change_journal.h"
#include "drive/app/failure_cause.h"
#include "drive/params/param_rules.h"
#include "drive/params/param_write.h"
#include "link/modbus_link.h"

namespace {

constexpr int kSlowTimeoutMs = 3000;  // the drive answers these writes within 3 s
constexpr int kResponseTimeoutMs = 100;
constexpr int kByteTimeoutMs = 500;

// An empty std::function would throw when called, so callers without a progress display are
// filtered here.
void Report(const std::function<void(int)>& progress, int value) {
    if (progress) {
        progress(value);
    }
}

}  // namespace

SlowRequestTimeouts::SlowRequestTimeouts(LinkPort* ctx) : ctx_(ctx) {
    SetLinkTimeouts(ctx_, kSlowTimeoutMs, kSlowTimeoutMs);
}

// Sets the fixed usual times instead of whatever was in force before, so these guards must not be
// nested: the end of the inner one would also end the raised times of the outer one.
SlowRequestTimeouts::~SlowRequestTimeouts() {
    SetLinkTimeouts(ctx_, kResponseTimeoutMs, kByteTimeoutMs);
}

bool ReadAllParameterGroups(CKelvaraApp& app, const std::function<void(int)>& progress,
                            std::u16string* firstError) {
    bool all = true;
    for (int g = 0; g < 5; ++g) {
        std::u16string errorText;
        const bool ok = app.ReadParameterGroup(g, errorText);
        // `all` stays true only until the first failure, so later errors do not replace the first
        // text.
        if (!ok && all && firstError != nullptr) {
            *firstError = errorText;
        }
        // A failed group does not end the loop; the remaining groups are still read and progress
        // is still told.
        all = ok && all;
        Report(progress, 15 + 5 * g);
    }
    return all;
}

std::vector<std::u16string> ImportLimitViolations(const CReadCfgFile& cfg,
                                                  const ParameterGroupValues& values) {
    std::vector<std::u16string> list;
    for (int g = 0; g < kParameterGroups; ++g) {
        const auto& group = values[static_cast<std::size_t>(g)];
        for (int row = 0; row < static_cast<int>(group.size()); ++row) {
            if (IsReadOnlyParameter(cfg, g, row)) {
                continue;  // never written
            }
            for (auto& m : OutOfRangeMessages(cfg, g, row, group[static_cast<std::size_t>(row)])) {
                list.push_back(std::move(m));
            }
        }
    }
    return list;
}

std::vector<ParameterRef> ImportLimitRows(const CReadCfgFile& cfg,
                                          const ParameterGroupValues& values) {
    std::vector<ParameterRef> rows;
    for (int g = 0; g < kParameterGroups; ++g) {
        const auto& group = values[static_cast<std::size_t>(g)];
        for (int row = 0; row < static_cast<int>(group.size()); ++row) {
            // Must stay the same test as in ImportLimitViolations, or the rows and the messages
            // would no longer speak of the same parameters.
            if (!IsReadOnlyParameter(cfg, g, row) &&
                !OutOfRangeMessages(cfg, g, row, group[static_cast<std::size_t>(row)]).empty()) {
                rows.push_back({g, row});
            }
        }
    }
    return rows;
}

bool ImportParameterGroups(CKelvaraApp& app, const ParameterGroupValues& values,
                           std::u16string& errorText, int* failedGroup,
                           const std::function<void(int)>& progress,
                           const std::vector<ParameterRef>& leave, ImportReadBack* readBack) {
    if (app.connected == 0) {
        return false;
    }
    for (int g = 0; g < 5; ++g) {
        // WriteParameterGroup gets bare row numbers, so the list is narrowed to this group first:
        // of {1, 4} and {2, 7}, group 1 is given only row 4.
        std::vector<int> leaveRows;
        for (const ParameterRef& at : leave) {
            if (at.group == g) {
                leaveRows.push_back(at.row);
            }
        }
        // When this fails at group 2, groups 0 and 1 are already on the drive and are not put
        // back.
        if (!app.WriteParameterGroup(g, values[static_cast<std::size_t>(g)], g, errorText,
                                     leaveRows)) {
            if (failedGroup != nullptr) {
                *failedGroup = g;
            }
            app.commError = 1;
            return false;
        }
        std::u16string discarded;
        // A failed read does not fail the import, since the write was accepted; the group is only
        // noted as unchecked.
        const bool reread = app.ReadParameterGroup(g, discarded);
        if (readBack != nullptr && !reread) {
            readBack->unreadGroups.push_back(g);
        } else if (readBack != nullptr) {
            // Judged now, against the words this read just gave: a later
            // failed read of another group cannot make them look wrong.
            ParameterGroupValues only;
            only[static_cast<std::size_t>(g)] = values[static_cast<std::size_t>(g)];
            for (const auto& m : ImageMismatches(app, only)) {
                // Rows in `leave` were not sent, so a difference there is expected and not
                // reported.
                if (std::find(leave.begin(), leave.end(), m.at) == leave.end()) {
                    readBack->mismatches.push_back(m);
                }
            }
        }
        app.commError = 0;
        // Runs from 20 after group 0 to 100 after group 4.
        Report(progress, 20 * (g + 1));
    }
    return true;
}

bool SendDriveCommand(CKelvaraApp& app, int reg, std::u16string& errorText, int rereadGroup) {
    int code = 0;
    int result = 0;
    FailureCause cause;
    {
        // The guard lives only in this block, so the usual time-outs are back before the result is
        // reported.
        const SlowRequestTimeouts slow(app.modbusCtx);
        // Made before the write, so that neither the command nor the later reread can affect what
        // the entry records.
        const JournalEntry entry = JournalEntryFor(app, reg, 1);
        result = WriteRegisterEx(app.modbusCtx, reg, 1, code);
        // Taken right after the write, before the reread uses the link again and could leave
        // another cause behind.
        cause = LastFailureCause(code);
        AppendJournal(app, entry, result > 0);
        // The default of -1 fails this range test and skips the reread. Its outcome is ignored:
        // the command itself has already succeeded.
        if (result > 0 && rereadGroup >= 0 && rereadGroup < kParameterGroups) {
            std::u16string discarded;
            app.ReadParameterGroup(rereadGroup, discarded);
        }
    }
    if (result <= 0) {
        errorText =
            FormatU16("地址%d写入失败，失败代码:%d, 代码解析:", reg, cause.code) + cause.text;
        app.commError = 1;
        return false;
    }
    app.commError = 0;
    return true;
}

/*
 * Plans which rows to write to the drive, writes them one register at a time and compares what
 * comes back. Planning sends nothing: it sorts the chosen rows that differ into writes or into
 * lists that say why they were left out. Writing follows the plan in its order and brings the
 * image and the journal up to date row by row. The separate image comparison reads nothing from
 * the drive, so its answer is only as fresh as the image.
 */
#include "drive/params/param_write.h"

#include <algorithm>

#include "base/text_util.h"
#include "drive/app/change_journal.h"
#include "drive/app/failure_cause.h"
#include "drive/params/param_rules.h"
#include "link/attempts.h"
#include "link/modbus_link.h"

namespace {

// Given to the write and to the read-back separately, so a write that needed several attempts does
// not shorten the read-back.
constexpr int kAttempts = 4;

// A predicate that is not set gives `otherwise`: without `chosen` every row counts as chosen,
// without `picked` no line row counts as picked.
bool Holds(const RowPredicate& p, int g, int r, bool otherwise) {
    return p ? p(g, r) : otherwise;
}

}  // namespace

WritePlan PlanParameterWrites(const CReadCfgFile& cfg, const WritePlanInput& input) {
    WritePlan plan;
    if (input.target == nullptr) {
        return plan;
    }
    for (int g = 0; g < kParameterGroups; ++g) {
        const auto& want = (*input.target)[static_cast<std::size_t>(g)];
        const int rows = static_cast<int>(std::min<std::size_t>(
            want.size(), cfg.parameterTables[static_cast<std::size_t>(g)].size()));
        // Highest register first within a group, as the whole-group write goes.
        for (int r = rows - 1; r >= 0; --r) {
            const std::int16_t value = want[static_cast<std::size_t>(r)];
            // Equal rows drop out first and so appear in none of the skip lists. A row beyond the
            // end of the drive's values cannot be compared and is treated as different.
            if (input.drive != nullptr) {
                const auto& now = (*input.drive)[static_cast<std::size_t>(g)];
                if (static_cast<std::size_t>(r) < now.size() &&
                    now[static_cast<std::size_t>(r)] == value) {
                    continue;
                }
            }
            if (!Holds(input.chosen, g, r, true)) {
                continue;
            }
            // Tested before the line rule, so picking a row by name cannot make a read-only one
            // writable.
            if (IsReadOnlyParameter(cfg, g, r)) {
                plan.skippedReadOnly.push_back({g, r});
                continue;
            }
            if (IsLineParameter(cfg, g, r) && !Holds(input.picked, g, r, false)) {
                plan.skippedLine.push_back({g, r});
                continue;
            }
            auto messages = OutOfRangeMessages(cfg, g, r, static_cast<std::uint16_t>(value));
            // With leaveOutOfLimits only this row is dropped. Without it the row still joins the
            // writes, but its message in outOfLimits makes WritePlannedRows refuse the whole plan.
            if (!messages.empty() && input.leaveOutOfLimits) {
                for (auto& m : messages) {
                    plan.leftOutOfLimits.push_back(std::move(m));
                }
                continue;
            }
            for (auto& m : messages) {
                plan.outOfLimits.push_back(std::move(m));
            }
            plan.writes.push_back({{g, r}, value});
        }
    }
    return plan;
}

WriteOutcome WritePlannedRows(CKelvaraApp& app, const WritePlan& plan,
                              const std::function<void(int done)>& progress) {
    WriteOutcome out;
    // Returns with nothing sent and `ok` not set. An empty plan without a link passes this test
    // and ends as a success, since there is nothing to send.
    if (!plan.outOfLimits.empty() || (app.connected == 0 && !plan.writes.empty())) {
        return out;
    }
    for (const PlannedWrite& w : plan.writes) {
        const int address = w.at.Register();
        // Made unsigned to compare with the read-back: -1 is sent as 65535 and comes back as
        // 65535, which would never equal a plain -1.
        const int word = static_cast<std::uint16_t>(w.value);
        if (app.connected == 0) {
            // A disconnect was asked for: it stops here and says so, as a failure.
            out.stopped = true;
            out.failedRegister = address;
            out.errorText = FormatU16(",已断开伺服，写入停在P%d-%02d（地址%d）之前，已写入%d个参数",
                                      w.at.group, w.at.row, address, out.written);
            return out;
        }
        // A refusal ends the run between two rows without an error text or a failed register; rows
        // already written stay written.
        if (app.requestGate && !app.requestGate()) {
            out.stopped = true;
            return out;
        }
        // Made before the write, while the image still holds the earlier value of this address;
        // the Set after the read-back replaces it.
        const JournalEntry entry = JournalEntryFor(app, address, word);
        int code = 0;
        const bool done = TryAttempts(kAttempts, code, [&](int& c) {
            return WriteRegisterEx(app.modbusCtx, address, word, c) == 1;
        });
        if (!done) {
            const FailureCause cause = LastFailureCause(code);
            AppendJournal(app, entry, false);
            out.failedRegister = address;
            out.errorText =
                FormatU16(",地址%d写入失败，失败代码:%d, 代码解析:", address, cause.code) +
                cause.text;
            app.commError = 1;
            return out;
        }
        ++out.written;
        // Once written, the read-back is not left out: the journal entry needs it.
        if (app.requestGate) {
            app.requestGate();
        }
        std::uint16_t back = 0;
        const bool read = TryAttempts(kAttempts, code, [&](int& c) {
            return ReadRegistersEx(app.modbusCtx, address, 1, &back, c) == 1;
        });
        // The write itself went through, so the row stays counted and is journalled as done, but
        // without a value read back. The image keeps its old word.
        if (!read) {
            const FailureCause cause = LastFailureCause(code);
            AppendJournal(app, entry, true);
            out.failedRegister = address;
            out.errorText =
                FormatU16(",起始地址%d读取%d个数据失败，失败代码:%d, 代码解析:", address, 1,
                          cause.code) +
                cause.text;
            app.commError = 1;
            return out;
        }
        // The image takes what the drive reports, not what was sent, so it stays true when the
        // drive changes or ignores a value.
        app.paramImage.Set(static_cast<std::size_t>(address), static_cast<std::int16_t>(back));
        AppendJournal(app, entry, true, back);
        // A difference does not stop the run; the remaining rows are still written and `ok` ends
        // up false.
        if (back != word) {
            out.mismatches.push_back({w.at, w.value, static_cast<std::int16_t>(back)});
        }
        if (progress) {
            progress(out.written);
        }
    }
    // Every exchange worked, so the communication error is cleared even when some values differ.
    app.commError = 0;
    out.ok = out.mismatches.empty();
    return out;
}

std::vector<ReadBackMismatch> ImageMismatches(const CKelvaraApp& app,
                                              const ParameterGroupValues& target) {
    std::vector<ReadBackMismatch> out;
    for (int g = 0; g < kParameterGroups; ++g) {
        const auto& want = target[static_cast<std::size_t>(g)];
        // Groups lie 100 registers apart, so a row count above 100 would run into the next group:
        // row 100 of group 1 is register 200, the first of group 2.
        const int rows = std::min(static_cast<int>(want.size()),
                                  std::clamp(app.paramCount[static_cast<std::size_t>(g)], 0, 100));
        for (int r = 0; r < rows; ++r) {
            // The planner does not write these rows, so a difference here would not mean a failed
            // write.
            if (IsReadOnlyParameter(app.cfg, g, r)) {
                continue;
            }
            const std::int16_t held =
                app.paramImage[static_cast<std::size_t>(kParameterGroupStride * g + r)];
            if (held != want[static_cast<std::size_t>(r)]) {
                out.push_back({{g, r}, want[static_cast<std::size_t>(r)], held});
            }
        }
    }
    return out;
}

std::u16string ReadBackMismatchText(const CReadCfgFile& cfg, const ReadBackMismatch& m) {
    // Both words are read by the row's limits, so a stored -1 shows as 65535 where the limits
    // reach that far.
    return ParameterLabel(cfg, m.at.group, m.at.row) +
           FormatU16(": 写入 %d, 读回 %d",
                     ParameterValue(cfg, m.at, static_cast<std::uint16_t>(m.written)),
                     ParameterValue(cfg, m.at, static_cast<std::uint16_t>(m.readBack)));
}

// Whole-group transfers between the drive and the parameter image.
#include <algorithm>
#include <array>
#include <cstdint>

#include "base/register_map.h"
#include "base/text_util.h"
#include "drive/app/change_journal.h"
#include "drive/app/failure_cause.h"
#include "drive/app/kelvara_app.h"
#include "link/attempts.h"
#include "link/modbus_link.h"

namespace {

constexpr int kGroups = regmap::kParamGroupCount;
constexpr int kGroupStride = regmap::kParamGroupStride;
constexpr int kRegistersPerRead = regmap::kParamReadBlock;
constexpr int kAttempts = 4;

// Rows beyond 100 would reach the next group's registers or run past the image.
int GroupRows(const std::array<int, 5>& counts, int group) {
    return std::clamp(counts[static_cast<std::size_t>(group)], 0, kGroupStride);
}

}  // namespace

bool CKelvaraApp::ReadParameterGroup(int group, std::u16string& errorText) {
    if (connected == 0 || group < 0 || group >= kGroups) {
        return false;
    }
    const int base = kGroupStride * group;
    const int n = GroupRows(paramCount, group);
    bool allRead = true;
    for (int start = 0; start < n; start += kRegistersPerRead) {
        const int count = std::min(kRegistersPerRead, n - start);
        const int address = base + start;
        std::array<std::uint16_t, kRegistersPerRead> words{};
        if (connected == 0) {
            // A disconnect was asked for while the group was read.
            errorText =
                FormatU16(",已断开伺服，读取停在P%d-%02d（地址%d）之前", group, start, address);
            return false;
        }
        if (requestGate && !requestGate()) {
            errorText.clear();
            return false;
        }
        int code = 0;
        const bool done = TryAttempts(kAttempts, code, [&](int& c) {
            return ReadRegistersEx(modbusCtx, address, count, words.data(), c) == count;
        });
        if (!done) {
            // The image keeps its older words for this request; the others go
            // on. The first failure is the one reported.
            if (allRead) {
                const FailureCause cause = LastFailureCause(code);
                errorText = FormatU16("起始地址%d读取%d个数据失败，失败代码:%d, 代码解析:", address,
                                      count, cause.code) +
                            cause.text;
            }
            allRead = false;
            continue;
        }
        for (int k = 0; k < count; ++k) {
            paramImage.Set(static_cast<std::size_t>(address + k),
                           static_cast<std::int16_t>(words[static_cast<std::size_t>(k)]));
        }
    }
    commError = allRead ? 0 : 1;
    return allRead;
}

bool CKelvaraApp::WriteParameterGroup(int group, std::span<const std::int16_t> values,
                                      int readOnlyTable, std::u16string& errorText,
                                      std::span<const int> leaveRows) {
    if (connected == 0 || group < 0 || group >= kGroups) {
        return false;
    }
    const int base = kGroupStride * group;
    const int n = GroupRows(paramCount, group);
    if (values.size() < static_cast<std::size_t>(n)) {
        // Sending part of a group would leave the drive half-written for no reason.
        errorText = FormatU16(",P%d: %zu values for %d rows", group, values.size(), n);
        return false;
    }
    const bool skipReadOnly = readOnlyTable >= 0 && readOnlyTable < kGroups;
    // Highest register first: the drive sees the group written from the top down.
    for (int row = n - 1; row >= 0; --row) {
        if (skipReadOnly && cfg.GetParameterField(readOnlyTable, row, 0) == u"R") {
            continue;
        }
        if (std::find(leaveRows.begin(), leaveRows.end(), row) != leaveRows.end()) {
            continue;
        }
        const int address = base + row;
        const int value = static_cast<std::uint16_t>(values[static_cast<std::size_t>(row)]);
        if (connected == 0) {
            // A disconnect was asked for: the rows above this one are written.
            errorText =
                FormatU16(",已断开伺服，写入停在P%d-%02d（地址%d）之前", group, row, address);
            return false;
        }
        if (requestGate && !requestGate()) {
            errorText.clear();
            return false;
        }
        int code = 0;
        const JournalEntry entry = JournalEntryFor(*this, address, value);
        const bool done = TryAttempts(kAttempts, code, [&](int& c) {
            return WriteRegisterEx(modbusCtx, address, value, c) == 1;
        });
        const FailureCause cause = LastFailureCause(code);
        AppendJournal(*this, entry, done);
        if (!done) {
            // Callers append this to a message of their own, hence the leading comma.
            errorText = FormatU16(",地址%d写入失败，失败代码:%d, 代码解析:", address, cause.code) +
                        cause.text;
            commError = 1;
            return false;
        }
    }
    commError = 0;
    return true;
}

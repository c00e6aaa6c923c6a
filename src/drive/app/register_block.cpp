// Register blocks of any length, one word per request on the way out and in
// requests of 20 on the way in, as the cam block is moved.
#include <algorithm>
#include <array>
#include <cstdint>

#include "base/register_map.h"
#include "base/text_util.h"
#include "drive/app/change_journal.h"
#include "drive/app/kelvara_app.h"
#include "link/attempts.h"
#include "link/modbus_link.h"
#include "link/rtu_transaction.h"

namespace {

constexpr int kAttempts = 4;
constexpr int kRegistersPerRead = regmap::kCamReadBlock;

}  // namespace

bool CKelvaraApp::WriteRegisterBlock(int start, std::span<const std::uint16_t> words,
                                     std::u16string& message) {
    if (connected == 0 || modbusCtx == nullptr) {
        return false;
    }
    const int count = static_cast<int>(words.size());
    for (int i = 0; i < count; ++i) {
        const int address = start + i;
        if (connected == 0) {
            // A disconnect was asked for: the rest waits for a new link.
            message = FormatU16("已断开伺服，写入停在第%d个字（地址%d）之前，前%d个字已写入。",
                                i + 1, address, i);
            return false;
        }
        if (requestGate && !requestGate()) {
            message.clear();
            return false;
        }
        int code = 0;
        const JournalEntry entry =
            JournalEntryFor(*this, address, words[static_cast<std::size_t>(i)]);
        const bool done = TryAttempts(kAttempts, code, [&](int& c) {
            return WriteRegisterEx(modbusCtx, address, words[static_cast<std::size_t>(i)], c) == 1;
        });
        AppendJournal(*this, entry, done);
        if (!done) {
            // The words before this one are in the drive already; the caller says so.
            // A reply that failed its check has no code of the drive's: the
            // line's fault is named instead.
            const rtu::TxRecord& tx = rtu::LastTx();
            message = FormatU16("地址%d写入失败，失败代码:%d, 代码解析:", address,
                                tx.status == rtu::TxStatus::Ok ? code : 0) +
                      rtu::FailureCauseText(code, tx);
            commError = 1;
            return false;
        }
    }
    commError = 0;
    return true;
}

bool CKelvaraApp::ReadRegisterBlock(std::span<std::uint16_t> words, int start,
                                    std::u16string& message) {
    if (connected == 0 || modbusCtx == nullptr) {
        return false;
    }
    const int count = static_cast<int>(words.size());
    bool allRead = true;
    // A failed request does not stop the others; its words stay as they were.
    for (int offset = 0; offset < count; offset += kRegistersPerRead) {
        const int n = std::min(kRegistersPerRead, count - offset);
        const int address = start + offset;
        if (connected == 0) {
            message = FormatU16("已断开伺服，读取停在地址%d之前。", address);
            return false;
        }
        std::array<std::uint16_t, kRegistersPerRead> got{};
        int code = 0;
        const bool done = TryAttempts(kAttempts, code, [&](int& c) {
            return ReadRegistersEx(modbusCtx, address, n, got.data(), c) == n;
        });
        if (!done) {
            const rtu::TxRecord& tx = rtu::LastTx();
            message = FormatU16("起始地址%d读取%d个数据失败，失败代码:%d, 代码解析:", address, n,
                                tx.status == rtu::TxStatus::Ok ? code : 0) +
                      rtu::FailureCauseText(code, tx);
            allRead = false;
            continue;
        }
        std::copy_n(got.begin(), n, words.begin() + offset);
    }
    commError = allRead ? 0 : 1;
    return allRead;
}

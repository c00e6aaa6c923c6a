/*
 * Moves the status page's state words, I/O bits and function writes across one link. State words
 * and bits land in a scratch buffer first and reach the caller's storage only when the link
 * returns exactly the count asked for, so a failed read leaves the values of the previous poll in
 * place. State blocks and function writes are repeated back to back after a failure, each repeat
 * counted with CountRetry, while bit reads get one attempt.
 */
#include "drive/status/status_poll.h"

#include <algorithm>
#include <array>

#include "base/text_util.h"
#include "drive/app/failure_cause.h"
#include "link/line_stats.h"
#include "link/modbus_link.h"

namespace {

bool ReadBlock(LinkPort* ctx, int start, int count, StateImage& image, int& code) {
    std::array<std::uint16_t, kStateBlock1Count> words{};
    for (int attempt = 0; attempt < kStatusAttempts; ++attempt) {
        if (attempt > 0) {
            CountRetry();
        }
        // Cleared per attempt, so that an exception code from an earlier try is not reported for a
        // later one that ended differently.
        code = 0;
        if (ReadRegistersEx(ctx, start, count, words.data(), code) == count) {
            std::copy_n(words.begin(), count, image.begin() + (start - kStateImageBase));
            return true;
        }
    }
    return false;
}

bool ReadBits(LinkPort* ctx, bool coils, std::vector<std::uint8_t>& bits) {
    // No bits to poll counts as success without a request being sent.
    if (bits.empty()) {
        return true;
    }
    std::vector<std::uint8_t> fresh(bits.size());
    const int n = static_cast<int>(fresh.size());
    const int got =
        coils ? ReadCoils(ctx, 0, n, fresh.data()) : ReadDiscreteInputs(ctx, 0, n, fresh.data());
    if (got != n) {
        return false;
    }
    bits = std::move(fresh);
    return true;
}

}  // namespace

StateReadResult ReadStateBlocks(LinkPort* ctx, StateImage& image) {
    // ReadBlock's scratch array is sized for block 1, so a longer block 2 would overrun it.
    static_assert(kStateBlock2Count <= kStateBlock1Count);
    StateReadResult result;
    result.ok = true;
    const std::array<std::array<int, 2>, 2> blocks{
        {{kStateBlock1Start, kStateBlock1Count}, {kStateBlock2Start, kStateBlock2Count}}};
    for (const auto& [start, count] : blocks) {
        int code = 0;
        // ReadBlock stands left of && so that the second block is still read after the first has
        // failed.
        if (!ReadBlock(ctx, start, count, image, code) && result.ok) {
            // The first failure is reported.
            const FailureCause cause = LastFailureCause(code);
            result = {false, start, count, cause.code, cause.text};
        }
    }
    return result;
}

std::u16string BlockReadMessage(const StateReadResult& failed) {
    return FormatU16("起始地址%d读取%d个数据失败，失败代码:%d, 代码解析:", failed.start,
                     failed.count, failed.code) +
           failed.cause;
}

IoReadResult ReadIoBits(LinkPort* ctx, std::vector<std::uint8_t>& inputs,
                        std::vector<std::uint8_t>& outputs) {
    IoReadResult result;
    result.inputs = ReadBits(ctx, false, inputs);
    result.outputs = ReadBits(ctx, true, outputs);
    return result;
}

bool WriteIoFunction(LinkPort* ctx, int address, int value, int& code) {
    for (int attempt = 0; attempt < kStatusAttempts; ++attempt) {
        if (attempt > 0) {
            CountRetry();
        }
        code = 0;
        if (WriteRegisterEx(ctx, address, value, code) == 1) {
            return true;
        }
    }
    return false;
}

#pragma once
// The drive traffic of the status page: one poll's reads and a function write.
// Shared by the page (on the GUI thread) and `kelvaractl status`.

#include <cstdint>
#include <string>
#include <vector>

#include "drive/status/status_values.h"
#include "link/modbus_link.h"

// Attempts of a state block read or a function write, made back to back.
inline constexpr int kStatusAttempts = 4;

struct StateReadResult {
    bool ok = false;
    int start = 0;  // the block that failed, and its last exception code (0
    int count = 0;  // when the drive's reply never came through)
    int code = 0;
    std::u16string cause;  // the drive's exception or what happened on the line
};

// Reads both state blocks into `image`, up to four attempts each; the second
// block is read even when the first failed. A block's words change only when
// that block came back complete.
StateReadResult ReadStateBlocks(LinkPort* ctx, StateImage& image);

// "起始地址%d读取%d个数据失败，失败代码:%d, 代码解析:" and the cause.
std::u16string BlockReadMessage(const StateReadResult& failed);

struct IoReadResult {
    bool inputs = false;
    bool outputs = false;
    bool ok() const { return inputs && outputs; }
};

// One attempt each: discrete inputs into `inputs`, coils into `outputs`, both from
// address 0 and as many as the vectors hold. A vector changes only when its own
// read came back complete.
IoReadResult ReadIoBits(LinkPort* ctx, std::vector<std::uint8_t>& inputs,
                        std::vector<std::uint8_t>& outputs);

// Writes a function number to its allocation register, up to four attempts;
// `code` is the exception code of the last failed attempt.
bool WriteIoFunction(LinkPort* ctx, int address, int value, int& code);

#pragma once
// Further link operations beyond the ones every page uses (modbus_link.h), and
// the block decoder shared with the fuzz target.

#include <cstddef>
#include <cstdint>

#include "link/modbus_link.h"

// Like WriteRegisters / ReadCoils / ReadDiscreteInputs, but on failure after
// sending `code` becomes the third reply byte (0 when fewer than three arrived).
int WriteRegistersEx(LinkPort* ctx, int addr, int n, const std::uint16_t* values, int& code);
int ReadCoilsEx(LinkPort* ctx, int addr, int n, std::uint8_t* dest, int& code);
int ReadDiscreteInputsEx(LinkPort* ctx, int addr, int n, std::uint8_t* dest, int& code);

namespace rtu {

// Checks a complete, CRC-checked 0x55/0x66 reply and copies its words into
// dest. Returns the word count (byte count / 2) or -1.
int DecodeBlockReply(const std::uint8_t* reply, std::size_t length, std::uint8_t function,
                     std::uint16_t* dest, int capacity);

}  // namespace rtu

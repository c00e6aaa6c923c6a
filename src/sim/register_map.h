#pragma once
// Registers of the simulated drive and which of them have a meaning.
//
// Readable (function 03): 0..499 (parameters, cam block, notch and input-shaping
// settings), 2048..2081 (state values, alarm code at 2058), 4096..4103 (the last
// sampling setup), 4200 (sample counter), 61165 (JOG command in force).
// Writable (06, 16): parameter rows of the configuration within their limits
// (read-only rows: exception 6, outside the limits: 9), the cam block and
// 155..171 (raw words, no limits), 4096..4103, 61165 (0, 1, 0xFFFF), 65534 and
// 65535 (the value 1). State values and the counter are read-only (6).
// Any other address: exception 2 when read, 4 when written.
// A register count outside 1..125 (03), 1..123 (16) or a bit count outside
// 1..2000 (01, 02) gets exception 11 ("read parameter byte count error"); a
// function 16 whose byte count is not twice its register count gets 5.

#include "base/register_map.h"

namespace sim::reg {

inline constexpr int kParamFirst = regmap::kParamFirst;
inline constexpr int kParamEnd = regmap::kParamCount;
inline constexpr int kNotchFirst = regmap::kNotchFirst;
inline constexpr int kNotchEnd = regmap::kNotchLast + 1;
inline constexpr int kShapingFirst = regmap::kShapingFirst;
inline constexpr int kShapingEnd = regmap::kShapingLast + 1;
inline constexpr int kStateFirst = regmap::kStateFirst;
inline constexpr int kStateEnd = regmap::kStateLast + 1;
inline constexpr int kAlarmCode = regmap::kAlarmCode;
inline constexpr int kSampleSetup = regmap::kSampleSetup;
inline constexpr int kSampleSetupEnd = regmap::kSampleSetupLast + 1;
inline constexpr int kSampleCounter = regmap::kSimSampleCounter;
inline constexpr int kJogRun = regmap::kJogRun;
inline constexpr int kRestoreFactory = regmap::kRestoreFactory;
inline constexpr int kStorePermanently = regmap::kStorePermanent;

inline constexpr int kMaxReadRegisters = regmap::kMaxReadRegisters;
inline constexpr int kMaxWriteRegisters = regmap::kMaxWriteRegisters;
inline constexpr int kMaxBits = regmap::kMaxReadBits;

}  // namespace sim::reg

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

namespace sim::reg {

inline constexpr int kParamFirst = 0;
inline constexpr int kParamEnd = 500;
inline constexpr int kNotchFirst = 155;
inline constexpr int kNotchEnd = 161;
inline constexpr int kShapingFirst = 165;
inline constexpr int kShapingEnd = 172;
inline constexpr int kStateFirst = 2048;
inline constexpr int kStateEnd = 2082;
inline constexpr int kAlarmCode = 2058;
inline constexpr int kSampleSetup = 4096;
inline constexpr int kSampleSetupEnd = 4104;
inline constexpr int kSampleCounter = 4200;
inline constexpr int kJogRun = 61165;
inline constexpr int kRestoreFactory = 65534;
inline constexpr int kStorePermanently = 65535;

inline constexpr int kMaxReadRegisters = 125;
inline constexpr int kMaxWriteRegisters = 123;
inline constexpr int kMaxBits = 2000;

}  // namespace sim::reg

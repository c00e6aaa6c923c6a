#pragma once
// Registers and requests of the drive whose meaning the program relies on.
// Addresses are Modbus data addresses (0-based), as they travel on the wire.

#include <cstdint>

namespace regmap {

// Any normal reply to a read of this register means the link works.
inline constexpr int kLinkCheck = 0;

// Parameters: signed 16-bit, group g (P0..P4) starts at 100 * g.
inline constexpr int kParamFirst = 0;
inline constexpr int kParamLast = 499;
inline constexpr int kParamCount = 500;
inline constexpr int kParamGroupStride = 100;
inline constexpr int kParamGroupCount = 5;
inline constexpr int kParamReadBlock = 20;  // at most this many per parameter read

// Notch filters: six raw 16-bit settings.
inline constexpr int kNotchFirst = 155;
inline constexpr int kNotchLast = 160;

// Input shaping.
inline constexpr int kShapingEnable = 165;    // 0 off, 1 on
inline constexpr int kShapingFreq1 = 166;     // 166..167: Hz * 65536, int32, high word first
inline constexpr int kShapingDamping1 = 168;  // ratio * 65536, uint16
inline constexpr int kShapingFreq2 = 169;     // 169..170, like 166
inline constexpr int kShapingDamping2 = 171;  // like 168
inline constexpr int kShapingFirst = 165;
inline constexpr int kShapingLast = 171;

// State values: read 20 at 2048, then 14 at 2068; the alarm code is among them.
inline constexpr int kStateFirst = 2048;
inline constexpr int kStateLast = 2081;
inline constexpr int kStateBlock1 = 20;
inline constexpr int kStateSecondStart = 2068;
inline constexpr int kStateBlock2 = 14;
inline constexpr int kAlarmCode = 2058;

// Drive-side sampling setup, one 8-register write: 1, period ms, four channel
// addresses, 32-bit channel mask, 0. Writing 0 to the first register stops it.
inline constexpr int kSampleSetup = 4096;
inline constexpr int kSampleSetupCount = 8;
inline constexpr int kSampleSetupLast = 4103;

// A register of the simulated drive only: counts sample instants, wraps at 65536.
inline constexpr int kSimSampleCounter = 4200;

// JOG run: 0xFFFF backward, 1 forward, 0 stop.
inline constexpr int kJogRun = 61165;
inline constexpr std::uint16_t kJogBackward = 0xFFFF;
inline constexpr std::uint16_t kJogForward = 1;
inline constexpr std::uint16_t kJogStop = 0;

// Writing 1 restores factory values / stores the parameters permanently; the
// drive answers within 3 s, so callers raise the time-outs around these writes.
inline constexpr int kRestoreFactory = 65534;
inline constexpr int kStorePermanent = 65535;
inline constexpr int kSlowWriteTimeoutMs = 3000;

// Cam block at the configured start address: 78 words, 32-bit values low word first.
inline constexpr int kCamBlockWords = 78;
inline constexpr int kCamReadBlock = 20;

// Drive-specific function codes and their block sizes.
inline constexpr std::uint8_t kFcSampleBlock = 0x55;
inline constexpr std::uint8_t kFcSpectrumBlock = 0x66;
inline constexpr int kSampleBlockMaxWords = 540;
inline constexpr int kSpectrumWords = 512;
inline constexpr int kSpectrumValues = 256;
inline constexpr int kSpectrumTimeoutMs = 500;

// Standard limits of one request.
inline constexpr int kMaxReadRegisters = 125;
inline constexpr int kMaxWriteRegisters = 123;
inline constexpr int kMaxReadBits = 2000;

}  // namespace regmap

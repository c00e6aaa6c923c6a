#pragma once
// The waveform page's decisions that need no widgets: channel data types, the
// data-rate rule, the drive's sampling setup block, the decoding of fetched
// sample words and the shifting of a channel's y range.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/register_map.h"

// Channel type codes: the sign says signed, the magnitude the width in bits.
inline constexpr int kTypeInt16 = -16;
inline constexpr int kTypeUint16 = 16;
inline constexpr int kTypeInt32 = -32;
inline constexpr int kTypeUint32 = 32;

inline constexpr int kChannelCount = 4;
// One 0x55 reply carries at most this many words.
inline constexpr int kSampleBufferWords = regmap::kSampleBlockMaxWords;
// Sampling setup registers 4096..4103; writing 0 to the first alone stops sampling.
inline constexpr int kSampleSetupRegister = regmap::kSampleSetup;
inline constexpr int kMinSamplePeriod = 1;
inline constexpr int kMaxSamplePeriod = 100;

// "INT16S", "UINT16S", "INT32S", "UINT32S"; anything else has no code.
std::optional<int> ChannelTypeFromText(const std::u16string& text);
bool IsChannelType(int type);
// 1 for the 16-bit types, 2 for the 32-bit ones (unknown codes count as 16-bit).
int WordsPerSample(int type);

struct ChannelSetup {
    std::array<int, kChannelCount> address{};  // 0 switches the channel off
    std::array<int, kChannelCount> type{kTypeUint16, kTypeUint16, kTypeUint16, kTypeUint16};
};

// Bytes the drive collects per sample instant.
int BytesPerInstant(const ChannelSetup& channels);

// The refusal text when the collected volume exceeds what `baudRate` carries in
// `periodMs`; nothing for a rate that fits or a baud rate without a rule.
std::optional<std::u16string> DataRateRefusal(int baudRate, int periodMs,
                                              const ChannelSetup& channels);

// The eight words written at register 4096 to start sampling.
std::array<std::uint16_t, 8> BuildSampleSetup(int periodMs, const ChannelSetup& channels);

struct DecodedSample {
    int channel;         // 0..3, also the graph line
    std::uint32_t raw;   // 16-bit words sign- or zero-extended; 32-bit: high word first
    std::int64_t value;  // the value in its type's integer form
};

// Splits `n` fetched words into sample values: whole frames in channel order,
// skipping channels that are off; a frame cut at the end still delivers the
// channels that fit, and the words left over are dropped. Appends to `out`.
void DecodeSampleWords(const std::uint16_t* words, int n, const ChannelSetup& channels,
                       std::vector<DecodedSample>& out);

// The value of a raw sample for a channel type; nothing for an unknown type.
std::optional<std::int64_t> SampleValue(int type, std::uint32_t raw);

// Moves a home y range by `amount` without pushing the value 0 out of it.
// Returns {min, max}.
std::pair<double, double> ShiftRangeUp(double homeMin, double homeMax, double amount);
std::pair<double, double> ShiftRangeDown(double homeMin, double homeMax, double amount);

// A typed value replaced by the previous one when outside [lo, hi].
inline int KeepInRange(int typed, int previous, int lo, int hi) {
    return typed < lo || typed > hi ? previous : typed;
}

// A USB adapter's latency timer as most come out of the box; each sample
// fetch waits up to this long for its reply's last packet.
inline constexpr int kCommonAdapterHoldMs = 16;

// The warning when fetches of a full sample block at `baudRate`, each held
// `adapterHoldMs` by the adapter, carry less than the drive collects: its
// buffer then fills and samples are lost. The data-rate rule may still allow
// the setting; nothing when the fetches keep up or the rate has no rule.
std::optional<std::u16string> FetchShortfallWarning(int baudRate, int periodMs,
                                                    const ChannelSetup& channels,
                                                    int adapterHoldMs = kCommonAdapterHoldMs);

#pragma once
// Fixed-point encodings and tables of the tuning pages (input shaping, notch
// filters, the measured spectrum), without widgets or link.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/register_map.h"

// Input shaping registers.
inline constexpr int kShapingSwitchRegister = regmap::kShapingEnable;
inline constexpr int kFrequencyRegister[2] = {166, 169};  // high word, then low word
inline constexpr int kRatioRegister[2] = {168, 171};
inline constexpr int kStorePermanentlyRegister = regmap::kStorePermanent;

// Accepted ranges of the input shaping settings.
inline constexpr double kMaxShapingFrequency = 200.0;
inline constexpr double kMaxDampingRatio = 1.0;

struct FrequencyWords {
    std::uint16_t high;
    std::uint16_t low;
};

// value × 65536 + 0.5, truncated toward zero, as a signed 32-bit value sent
// high word first. Callers check the range 0..200 first.
FrequencyWords EncodeFrequency(float value);
float DecodeFrequency(std::uint16_t high, std::uint16_t low);
bool FrequencyAccepted(float value);

// value × 65536 + 0.5, truncated, kept inside 0..65535.
std::uint16_t EncodeRatio(float value);
float DecodeRatio(std::uint16_t raw);
// 0 <= value <= 1. A ratio of exactly 1 would need 65536, which does not fit
// the register; EncodeRatio sends 65535, the largest ratio it holds, rather than
// letting it wrap to 0 (no damping).
bool RatioAccepted(float value);

// Message texts of one vibration mode (index 0: first mode, 1: second mode).
struct ShapingModeTexts {
    const char16_t* frequencyWriteFailed;
    const char16_t* frequencyReadFailed;
    const char16_t* ratioWriteFailed;
    const char16_t* ratioReadAfterWriteFailed;
    const char16_t* ratioReadOnlyFailed;  // the ratio was out of range, only read back
};
const ShapingModeTexts& ShapingTexts(int mode);
inline constexpr const char16_t* kShapingSwitchWriteFailed = u"输入整形写入失败";

// Texts appended to the collected message of the one-shot read, in read order:
// switch, first frequency, first ratio, second frequency, second ratio.
inline constexpr int kShapingReads = 5;
extern const char16_t* const kShapingReadFailedTexts[kShapingReads];

// The collected message: the texts of the failed reads in order, nothing when
// every read succeeded.
std::u16string CollectReadFailures(const bool* failed, const char16_t* const* texts, int count);

// Damping ratio for an oscillation count 1..15; nothing for other counts.
std::optional<float> RatioForOscillations(int count);

// Notch settings are raw register words: the edit's signed integer, low 16
// bits. A text that is no integer has no word (NotchWord: 0), and a field
// holding one is never written: 0 would switch a notch off unasked.
inline constexpr int kNotchRegisterFirst = regmap::kNotchFirst;
inline constexpr int kNotchCount = 6;
std::optional<std::uint16_t> NotchWordOf(const std::u16string& text);
std::uint16_t NotchWord(const std::u16string& text);

struct NotchTexts {
    const char16_t* writeFailed;
    const char16_t* readFailed;
    const char16_t* collectedReadFailed;
};
extern const NotchTexts kNotchTexts[kNotchCount];

// The drive's spectrum: 512 words, value k from words 2k (high) and 2k+1 (low)
// as signed Q16.16. Nothing when the block is not exactly 512 words.
inline constexpr int kSpectrumWords = regmap::kSpectrumWords;
std::optional<std::vector<double>> DecodeSpectrum(const std::uint16_t* words, int count);

/*
 * Converts between the numbers on the tuning pages and the words held by the drive, and keeps the
 * texts for failed transfers. Frequencies, ratios and spectrum values share one fixed-point scale
 * with 65536 as 1.0: a frequency or spectrum value takes two words, high word first, and a ratio
 * one. Notch fields are plain integers parsed from text. The encoders do not reject a value, so
 * the range checks FrequencyAccepted and RatioAccepted belong before them.
 */
#include "drive/tuning/tuning_values.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kFixedOne = 65536.0;

// Same rule for both encodings; the callers' ranges keep the result in int32.
std::int64_t FixedPoint(float value) {
    // Adding 0.5 before truncating rounds non-negative values to nearest: 0.1 becomes 6553.6, then
    // 6554.
    return static_cast<std::int64_t>(std::trunc(static_cast<double>(value) * kFixedOne + 0.5));
}

}  // namespace

FrequencyWords EncodeFrequency(float value) {
    // 12.5 becomes 819200, which splits into 12 and 32768.
    const auto raw = static_cast<std::uint32_t>(static_cast<std::int32_t>(FixedPoint(value)));
    return {static_cast<std::uint16_t>(raw >> 16), static_cast<std::uint16_t>(raw & 0xFFFF)};
}

float DecodeFrequency(std::uint16_t high, std::uint16_t low) {
    const auto raw = static_cast<std::int32_t>((static_cast<std::uint32_t>(high) << 16) | low);
    return static_cast<float>(raw / kFixedOne);
}

bool FrequencyAccepted(float value) {
    // NaN fails both comparisons and is refused.
    return value >= 0 && value <= kMaxShapingFrequency;
}

std::uint16_t EncodeRatio(float value) {
    const std::int64_t raw = FixedPoint(value);
    // 1.0 scales to 65536, one more than a word holds, and would wrap to 0 if not held at 65535.
    if (raw > std::numeric_limits<std::uint16_t>::max()) {
        return std::numeric_limits<std::uint16_t>::max();
    }
    return static_cast<std::uint16_t>(raw < 0 ? 0 : raw);
}

float DecodeRatio(std::uint16_t raw) {
    return static_cast<float>(raw / kFixedOne);
}

bool RatioAccepted(float value) {
    return value >= 0 && value <= kMaxDampingRatio;
}

const ShapingModeTexts& ShapingTexts(int mode) {
    static const ShapingModeTexts kTexts[2] = {
        {u"第一振动频率参数写入失败", u"第一振动频率参数读取失败", u"第一阻尼比写入失败",
         u"第一阻尼比读取失败", u"第一阻尼比读取失败"},
        {u"第二振动频率参数写入失败", u"第二振动频率参数读取失败", u"第二阻尼比参数写入失败",
         u"第二阻尼比参数读取失败", u"第二阻尼比读取失败"},
    };
    return kTexts[mode == 0 ? 0 : 1];
}

// Each text ends in a comma, so CollectReadFailures can join them without a separator; an entry's
// index must match that of its failure flag.
const char16_t* const kShapingReadFailedTexts[kShapingReads] = {
    u"输入整形功能读取失败，", u"第一振动频率读取失败，", u"第一阻尼比读取失败，",
    u"第二振动频率读取失败，", u"第二阻尼比读取失败，"};

const NotchTexts kNotchTexts[kNotchCount] = {
    {u"陷波1开启参数写入失败", u"陷波1开启参数读取失败", u"陷波1开启参数读取失败，"},
    {u"第一陷波滤波频率写入失败", u"第一陷波滤波频率读取失败", u"第一陷波滤波频率参数读取失败，"},
    {u"第一陷波滤波深度写入失败", u"第一陷波滤波深度读取失败", u"第一陷波滤波深度参数读取失败，"},
    {u"陷波2开启参数写入失败", u"陷波2开启参数读取失败", u"陷波2开启参数读取失败，"},
    {u"第二陷波滤波频率写入失败", u"第二陷波滤波频率读取失败", u"第二陷波滤波频率参数读取失败，"},
    {u"第二陷波滤波深度写入失败", u"第二陷波滤波深度读取失败", u"第二陷波滤波深度参数读取失败，"},
};

std::u16string CollectReadFailures(const bool* failed, const char16_t* const* texts, int count) {
    std::u16string message;
    for (int i = 0; i < count; ++i) {
        if (failed[i]) {
            message += texts[i];
        }
    }
    return message;
}

std::optional<float> RatioForOscillations(int count) {
    static constexpr float kRatios[15] = {0.4f,  0.3f,  0.2f,  0.15f,  0.13f,  0.11f, 0.1f,  0.09f,
                                          0.07f, 0.06f, 0.05f, 0.046f, 0.043f, 0.04f, 0.035f};
    if (count < 1 || count > 15) {
        return std::nullopt;
    }
    return kRatios[count - 1];
}

// Unreadable text and a typed 0 both give 0; NotchWordOf tells them apart.
std::uint16_t NotchWord(const std::u16string& text) {
    return NotchWordOf(text).value_or(0);
}

std::optional<std::uint16_t> NotchWordOf(const std::u16string& text) {
    // A plain signed decimal integer, optionally surrounded by blanks.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    const std::size_t digitsStart = i;
    std::uint32_t value = 0;  // only the low 16 bits matter, so wrapping is harmless
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        value = value * 10 + static_cast<std::uint32_t>(text[i] - u'0');
        ++i;
    }
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) {
        ++i;
    }
    // At least one digit is needed and nothing but blanks may follow the digits, so "-", "12a" and
    // "12.5" are refused.
    if (i == digitsStart || i != text.size()) {
        return std::nullopt;
    }
    if (negative) {
        // Negation modulo 2^32 keeps the low word in two's complement: -1 gives 65535.
        value = 0u - value;
    }
    return static_cast<std::uint16_t>(value & 0xFFFF);
}

std::optional<std::vector<double>> DecodeSpectrum(const std::uint16_t* words, int count) {
    if (count != kSpectrumWords || words == nullptr) {
        return std::nullopt;
    }
    std::vector<double> values;
    values.reserve(kSpectrumWords / 2);
    for (int k = 0; k < kSpectrumWords / 2; ++k) {
        const std::uint32_t raw =
            (static_cast<std::uint32_t>(words[2 * k]) << 16) | words[2 * k + 1];
        // Made signed before dividing, so words 0xFFFF and 0x8000 give -0.5, not a large positive
        // number.
        values.push_back(static_cast<std::int32_t>(raw) / kFixedOne);
    }
    return values;
}

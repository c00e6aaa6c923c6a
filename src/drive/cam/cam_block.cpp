/*
 * Converts a cam curve to the drive's register words and back, and judges where the block may lie.
 * Outward, the spline is sampled into doubles, checked for fit, then rounded and split; inward,
 * words are joined into integers and become table points. EncodeCamBlock makes no range check
 * itself, so FirstUnfitCamValue has to pass first.
 */
#include "drive/cam/cam_block.h"

#include <climits>
#include <cmath>

#include "base/rounding.h"
#include "base/text_util.h"

CamBlockValues MakeCamBlockValues(double masterPulses, double slavePulses,
                                  const CCubicSplineInterpolation& spline) {
    CamBlockValues values{};
    values[0] = masterPulses;
    values[1] = slavePulses;
    for (int k = 0; k < kCamBlockPositions; ++k) {
        // The two pulse values take slots 0 and 1, so the position for 90 degrees (k = 9) lands in
        // slot 11.
        values[static_cast<std::size_t>(2 + k)] = CamValueAt(spline, kCamBlockAngleStep * k);
    }
    return values;
}

int FirstUnfitCamValue(const CamBlockValues& values) {
    // Exact halves go toward zero, so INT_MAX + 0.5 still rounds to INT_MAX.
    constexpr double kHighest = static_cast<double>(INT_MAX) + 0.5;
    // INT_MIN - 0.5 is exact in a double and rounds to INT_MIN, so the strict comparison below
    // lets it through.
    constexpr double kLowest = static_cast<double>(INT_MIN) - 0.5;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double v = values[i];
        // NaN compares false with both limits, so only the isfinite test catches it.
        if (!std::isfinite(v) || v > kHighest || v < kLowest) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

CamBlockWords EncodeCamBlock(const CamBlockValues& values) {
    CamBlockWords words{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The unsigned form keeps the two's complement bits: a rounded -2 becomes 0xFFFFFFFE, sent
        // as 0xFFFE and then 0xFFFF.
        const auto bits = static_cast<std::uint32_t>(RoundHalfToZero(values[i]));
        words[2 * i] = static_cast<std::uint16_t>(bits & 0xFFFFu);
        words[2 * i + 1] = static_cast<std::uint16_t>(bits >> 16);
    }
    return words;
}

namespace {

// Undoes the split in EncodeCamBlock. The index counts values, not words: value 11 is read from
// words 22 and 23.
std::int32_t Combine(std::span<const std::uint16_t, kCamBlockWords> words, std::size_t value) {
    const std::uint32_t bits = static_cast<std::uint32_t>(words[2 * value]) |
                               (static_cast<std::uint32_t>(words[2 * value + 1]) << 16);
    return static_cast<std::int32_t>(bits);
}

}  // namespace

CamBlockContent DecodeCamBlock(std::span<const std::uint16_t, kCamBlockWords> words) {
    CamBlockContent content;
    content.masterPulses = Combine(words, 0);
    content.slavePulses = Combine(words, 1);
    for (std::size_t k = 0; k < content.positions.size(); ++k) {
        content.positions[k] = Combine(words, 2 + k);
    }
    return content;
}

CamPoints CamPointsFromBlock(const CamBlockContent& content) {
    CamPoints points;
    points.reserve(content.positions.size());
    for (std::size_t k = 0; k < content.positions.size(); ++k) {
        // The block holds no angles; they follow from the index, so k = 36 gives 360 degrees.
        points.push_back({static_cast<double>(kCamBlockAngleStep * static_cast<int>(k)),
                          static_cast<double>(content.positions[k])});
    }
    return points;
}

CamPlace CheckCamPlace(int start, int length) {
    if (start < 0 || start > kDriveParameterEnd) {
        return CamPlace::StartOutOfRange;
    }
    // The end is exclusive: with 500 parameters, 78 words from 422 just fit, while 423 is refused.
    // Testing the range before the exact length means a block that runs over is reported as such,
    // even if its length is also wrong.
    if (length < 0 || start + length > kDriveParameterEnd) {
        return CamPlace::LengthOutOfRange;
    }
    if (length != kCamBlockWords) {
        return CamPlace::LengthNotBlock;
    }
    return CamPlace::Fits;
}

std::u16string CamPlaceText(CamPlace place, int length) {
    switch (place) {
        case CamPlace::Fits:
            return {};
        case CamPlace::StartOutOfRange:
            return u"参数地址不在驱动参数范围内!";
        case CamPlace::LengthOutOfRange:
            return u"参数长度超出驱动参数范围!";
        case CamPlace::LengthNotBlock:
            return FormatU16("凸轮参数长度应为%d，配置文件中为%d!", kCamBlockWords, length);
    }
    // Reached only by a value outside the enumerators.
    return {};
}

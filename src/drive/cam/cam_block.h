#pragma once
// The cam block in the drive: 78 holding registers from the configured start,
// each value a signed 32-bit integer in two registers, low word first:
//   0-1 master pulses, 2-3 slave pulses per unit,
//   4-5 .. 76-77 the curve at 0, 10, ..., 360 degrees (PUU).

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "base/register_map.h"
#include "drive/cam/cam_table.h"
#include "math/cubic_spline.h"

inline constexpr int kCamBlockWords = regmap::kCamBlockWords;
inline constexpr int kCamBlockPositions = 37;
inline constexpr int kCamBlockAngleStep = 10;  // degrees between block positions
inline constexpr int kCamBlockValues = 2 + kCamBlockPositions;
inline constexpr int kDriveParameterEnd = regmap::kParamCount;  // the block must end within 0..499

using CamBlockWords = std::array<std::uint16_t, kCamBlockWords>;

// The block's values before rounding: master pulses, slave pulses per unit and
// the curve at every tenth degree (0 where the spline is not valid).
using CamBlockValues = std::array<double, kCamBlockValues>;
CamBlockValues MakeCamBlockValues(double masterPulses, double slavePulses,
                                  const CCubicSplineInterpolation& spline);

// Index of the first value that cannot reach the drive as it is (not a number,
// or beyond a signed 32-bit integer once rounded); -1 when all fit.
int FirstUnfitCamValue(const CamBlockValues& values);

// Rounds every value half toward zero and splits it low word first.
CamBlockWords EncodeCamBlock(const CamBlockValues& values);

struct CamBlockContent {
    std::int32_t masterPulses = 0;
    std::int32_t slavePulses = 0;
    std::array<std::int32_t, kCamBlockPositions> positions{};
};
CamBlockContent DecodeCamBlock(std::span<const std::uint16_t, kCamBlockWords> words);

// The table a read block stands for: 37 points at 0, 10, ..., 360 degrees.
CamPoints CamPointsFromBlock(const CamBlockContent& content);

// Where the configured block may lie. A length other than the block's 78
// words is refused: a shorter one cannot hold the curve, and words after the
// 78th would have no defined content.
enum class CamPlace { Fits, StartOutOfRange, LengthOutOfRange, LengthNotBlock };
CamPlace CheckCamPlace(int start, int length);
// The refusal's text ("Error" caption); empty for Fits.
std::u16string CamPlaceText(CamPlace place, int length);

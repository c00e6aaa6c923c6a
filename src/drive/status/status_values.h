#pragma once
// What the status page shows for each configured state value, computed from the
// polled state image. Shared by the page and `kelvaractl status`.

#include <array>
#include <cstdint>
#include <string>

#include "base/register_map.h"
#include "config/read_cfg_file.h"

// stateImage element i holds drive register kStateImageBase + i.
inline constexpr int kStateImageBase = 1000;
inline constexpr int kStateImageSize = 2000;
using StateImage = std::array<std::int16_t, kStateImageSize>;

// The two blocks polled from the drive; the alarm code sits inside the first.
inline constexpr int kStateBlock1Start = regmap::kStateFirst;
inline constexpr int kStateBlock1Count = 20;
inline constexpr int kStateBlock2Start = regmap::kStateSecondStart;
inline constexpr int kStateBlock2Count = 14;
inline constexpr int kAlarmCodeRegister = regmap::kAlarmCode;

// Column numbers of a state value record.
enum StateColumn { kStateDataType = 0, kStateAddress, kStateName, kStateScale, kStateUnit };

// "%lf" (six decimals, C locale whatever the process locale is), then trailing
// zeros and then a trailing dot removed: 12.5, 100, 0.
std::u16string FormatStateNumber(double value);

// Raw value of state row `row` taken from the image, or false when its address
// (or, for 32-bit types, the second word) lies outside the image.
bool StateRawValue(const CReadCfgFile& cfg, int row, const StateImage& image, double* raw);

// The value column of state row `row`: Show Screen text 14 while disconnected or
// for an address outside the image, otherwise the scaled value.
std::u16string StateValueText(const CReadCfgFile& cfg, int row, bool connected,
                              const StateImage& image);

// Moves `copy` one word towards `image` (the first differing word only) and says
// whether there was a difference, i.e. whether the grid must be refilled. A
// page with several changed words thus refreshes on consecutive polls.
bool CatchUpStateCopy(StateImage& copy, const StateImage& image);

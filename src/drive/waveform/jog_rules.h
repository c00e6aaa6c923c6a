#pragma once
// The JOG group's checks that need no widgets: the configured parameter
// addresses and the range checks of the three JOG values.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "base/register_map.h"
#include "config/read_cfg_file.h"

// Run command register: 1 runs forward, 0xFFFF backward, 0 stops.
inline constexpr int kJogRunRegister = regmap::kJogRun;

struct JogValues {
    int speed = 0;
    int accelTime = 0;
    int decelTime = 0;
};

// Register addresses of rows 0, 1, 2 (speed, acceleration, deceleration);
// nothing when one of them is not a parameter register (0..499).
std::optional<std::array<int, 3>> JogAddresses(const CReadCfgFile& cfg);
// Whether the configuration has the three JOG rows at all. Without them every
// address would read as 0 and a JOG value would land in parameter 0.
bool HasJogSection(const CReadCfgFile& cfg);

// The page's own ranges of the three fields, checked before the
// configuration's limits: speed -3000..3000, times 0..10000. Nothing outside
// them is written, so no value is ever cut to 16 bits.
inline constexpr int kJogSpeedLimit = 3000;
inline constexpr int kJogTimeLimit = 10000;
std::optional<std::u16string> JogPageRangeRefusal(const JogValues& values);

// A JOG word read from the drive as the field shows it: the speed is signed
// (a stored -200 shows as -200, so "确定" writes it back unchanged), the
// times are unsigned.
JogValues JogValuesFromWords(std::uint16_t speed, std::uint16_t accelTime, std::uint16_t decelTime);

// The first value outside its row's limits gives the message shown to the user.
std::optional<std::u16string> JogRangeRefusal(const CReadCfgFile& cfg, const JogValues& values);

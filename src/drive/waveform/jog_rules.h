#pragma once
// The JOG group's checks that need no widgets: the configured parameter
// addresses and the range checks of the three JOG values.

#include <array>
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

// The first value outside its row's limits gives the message shown to the user.
std::optional<std::u16string> JogRangeRefusal(const CReadCfgFile& cfg, const JogValues& values);

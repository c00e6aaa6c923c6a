#pragma once
// The repeating move of the demo machine: forward, dwell, back, dwell. Speed
// changes follow an S-curve: the acceleration ramps up and down in a fixed jerk
// time and holds in between, so the jerk stays bounded as on a real drive. The
// move returns to where it started, so the cycle repeats in place.

#include <vector>

namespace sim {

struct ProfilePoint {
    double position = 0.0;  // counts from the start of the cycle
    double speed = 0.0;     // rpm
};

class MoveProfile {
public:
    static constexpr double kCruiseRpm = 1000.0;
    static constexpr double kAccelSeconds = 0.4;  // 0 to cruise speed
    static constexpr double kJerkSeconds = 0.02;  // acceleration ramp time
    static constexpr double kCruiseSeconds = 0.8;
    static constexpr double kDwellSeconds = 0.5;
    static constexpr double kTableStep = 250e-6;  // s

    MoveProfile();

    double PeriodSeconds() const { return period_; }
    // `seconds` since the cycle began; any value, the cycle repeats.
    ProfilePoint At(double seconds) const;

private:
    std::vector<ProfilePoint> table_;  // one cycle at kTableStep
    double period_ = 0.0;
};

}  // namespace sim

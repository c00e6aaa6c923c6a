#pragma once
// A small motor for the simulated drive: JOG commands ramp the speed, the
// position integrates it, and current, bus voltage and temperature follow in a
// plausible way. Everything is computed from steady time on demand, so a value
// asked for a past sample instant is exact and no thread has to tick.

#include <chrono>

namespace sim {

class MotorModel {
public:
    using Time = std::chrono::steady_clock::time_point;

    explicit MotorModel(Time start);

    // A JOG command: direction +1, -1 or 0 (stop). Speed in rpm (its magnitude is
    // used), ramp times in ms for a change of 1000 rpm (0: at once).
    void Jog(int direction, int speedRpm, int accelMs, int decelMs, Time now);
    int JogDirection() const { return direction_; }

    double Speed(Time t) const;          // rpm
    double SpeedCommand(Time t) const;   // rpm, the ramp's target
    double Acceleration(Time t) const;   // rpm/s
    double Position(Time t) const;       // encoder counts (10000 per revolution)
    double PositionError(Time t) const;  // counts
    double Current(Time t) const;        // A
    double Torque(Time t) const;         // % of rated
    double Voltage(Time t) const;        // V, DC bus
    double Temperature(Time t) const;    // °C

    static constexpr double kCountsPerRev = 10000.0;

private:
    double Seconds(Time t) const;  // since the current ramp segment began, >= 0
    double RampSeconds() const;    // how long the current segment ramps

    Time origin_;
    Time segmentStart_;
    double startSpeed_ = 0.0;     // rpm at segmentStart_
    double startPosition_ = 0.0;  // counts at segmentStart_
    double target_ = 0.0;         // rpm
    double rate_ = 0.0;           // rpm/s, 0 means an instant change
    int direction_ = 0;
};

}  // namespace sim

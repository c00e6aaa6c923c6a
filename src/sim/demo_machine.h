#pragma once
// The demo machine: a motor with a load, run by the drive's own cascade of a
// position loop (P plus speed feed-forward), a speed loop (PI) and a current
// loop, following the repeating move of MoveProfile. JOG takes the command over
// while it is held; the move starts again from where JOG left the axis. An
// alarm switches the power stage off and the axis coasts.
//
// The machine is integrated in fixed steps from its start time, so a value
// depends only on the time since the start, the commands given and the seed;
// the measurement noise is a hash of the seed and the millisecond. Values of
// the last seconds are kept, so a sample instant in the past reads as it was.
// Not thread-safe; the owner serialises access.

#include <chrono>
#include <cstdint>
#include <vector>

#include "sim/move_profile.h"

namespace sim {

// The loop settings as the drive's parameters give them.
struct LoopTuning {
    int stiffness = 12;          // level; each step up makes the position loop 15 % faster
    double inertiaRatio = 1.0;   // load / motor inertia the drive assumes
    double positionGain = 48.0;  // 1/s
    double speedGainHz = 27.0;   // speed loop bandwidth
    double integralMs = 21.0;    // speed loop integral time
    double feedforward = 0.3;    // speed feed-forward, 0..1
};

struct MachineValues {
    double positionCommand = 0.0;  // counts (10000 per revolution)
    double position = 0.0;
    double positionError = 0.0;
    double speedCommand = 0.0;  // rpm, the position loop's output
    double speed = 0.0;
    double torqueCommand = 0.0;  // % of rated
    double torque = 0.0;
    double current = 0.0;      // A, signed with the torque
    double voltage = 0.0;      // V, DC bus
    double temperature = 0.0;  // °C
};

class DemoMachine {
public:
    using Time = std::chrono::steady_clock::time_point;

    static constexpr std::chrono::microseconds kStep{250};
    static constexpr double kRatedCurrent = 2.8;  // A at 100 % torque

    DemoMachine(Time start, std::uint32_t seed);

    void SetTuning(const LoopTuning& tuning, Time now);
    // As the drive's JOG register: direction +1, -1 or 0; ramp times in ms per
    // 1000 rpm (0: at once).
    void Jog(int direction, int speedRpm, int accelMs, int decelMs, Time now);
    void SetEnabled(bool on, Time now);

    // Values at `t`, measurement noise included. A time before the kept
    // history reads as the oldest kept values.
    MachineValues At(Time t) const;

    const MoveProfile& profile() const { return profile_; }

private:
    enum class Mode { Move, Jog, Dwell, Off };

    struct State {
        double positionCommand = 0.0;
        double position = 0.0;
        double commandSpeed = 0.0;  // the reference's own speed, rpm
        double speedCommand = 0.0;
        double speed = 0.0;
        double detectedSpeed = 0.0;  // what the drive measures and shows
        double integral = 0.0;       // rpm·s
        double torqueCommand = 0.0;
        double torque = 0.0;
        double voltage = 311.0;
        double temperature = 32.0;
    };

    std::int64_t StepOf(Time t) const;
    void RunTo(std::int64_t step) const;
    void Advance() const;
    void Reference() const;
    void Loop() const;
    void Record() const;
    double Noise(std::int64_t millisecond, int channel) const;

    MoveProfile profile_;
    Time origin_;
    std::uint32_t seed_;
    LoopTuning tuning_;

    // Set by the commands after running up to their time; the reference moves
    // from JOG to dwell to the next move cycle on its own while it runs.
    mutable Mode mode_ = Mode::Move;
    mutable std::int64_t cycleStart_ = 0;  // step at which the current move cycle began
    mutable double cycleBase_ = 0.0;       // position command at that step
    mutable std::int64_t dwellEnd_ = 0;
    double jogTarget_ = 0.0;
    double jogAccel_ = 0.0;  // rpm/s, 0: at once
    double jogDecel_ = 0.0;

    // Integration runs on demand from const readers.
    mutable State state_;
    mutable std::int64_t step_ = 0;
    mutable std::vector<State> history_;     // one entry per millisecond, a ring
    mutable std::int64_t historyFirst_ = 0;  // millisecond of the oldest entry
    mutable std::int64_t historyEnd_ = 0;    // one past the newest
};

}  // namespace sim

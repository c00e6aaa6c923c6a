/*
 * Computes the motor's state at a given instant from one ramp segment: a start time, speed and
 * position, a target and a rate. Jog closes the running segment and opens the next; the other
 * methods only read it. Speed, Acceleration and Position solve the segment directly, and current,
 * torque, voltage and temperature are derived from those plus slow or periodic terms counted from
 * origin_.
 */
#include "sim/motor_model.h"

#include <cmath>
#include <cstdlib>

namespace sim {

namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

MotorModel::MotorModel(Time start) : origin_(start), segmentStart_(start) {}

double MotorModel::Seconds(Time t) const {
    // Instants before the segment count as its start, so the formulas never run backwards.
    if (t <= segmentStart_) {
        return 0.0;
    }
    return std::chrono::duration<double>(t - segmentStart_).count();
}

double MotorModel::RampSeconds() const {
    if (rate_ <= 0.0) {
        return 0.0;
    }
    return std::fabs(target_ - startSpeed_) / rate_;
}

void MotorModel::Jog(int direction, int speedRpm, int accelMs, int decelMs, Time now) {
    // Speed and position must be taken before any field changes, since both are computed from the
    // old segment; this keeps them continuous when a JOG interrupts a ramp.
    const double speed = Speed(now);
    const double position = Position(now);
    direction_ = direction;
    target_ = direction * static_cast<double>(std::abs(speedRpm));
    // Moving toward standstill (or reversing) uses the deceleration time.
    const bool slowing = std::fabs(target_) < std::fabs(speed) || target_ * speed < 0.0;
    const int rampMs = slowing ? decelMs : accelMs;
    // The ramp time is for 1000 rpm, so 200 ms gives 5000 rpm/s, and reaching 100 rpm from
    // standstill takes 0.02 s. A time of 0 gives rate 0, which RampSeconds turns into a ramp of no
    // length.
    rate_ = rampMs > 0 ? 1000.0 * 1000.0 / rampMs : 0.0;
    segmentStart_ = now > segmentStart_ ? now : segmentStart_;
    startSpeed_ = speed;
    startPosition_ = position;
}

double MotorModel::Speed(Time t) const {
    const double s = Seconds(t);
    const double ramp = RampSeconds();
    // Also covers rate 0, where the target holds from the first instant.
    if (s >= ramp) {
        return target_;
    }
    return startSpeed_ + (target_ > startSpeed_ ? rate_ : -rate_) * s;
}

double MotorModel::SpeedCommand(Time) const {
    return target_;
}

double MotorModel::Acceleration(Time t) const {
    if (Seconds(t) >= RampSeconds()) {
        return 0.0;
    }
    return target_ > startSpeed_ ? rate_ : -rate_;
}

double MotorModel::Position(Time t) const {
    const double s = Seconds(t);
    const double ramp = RampSeconds();
    const double signedRate = target_ > startSpeed_ ? rate_ : -rate_;
    double revolutions;
    if (s <= ramp) {
        // Speed is in rpm, hence the division by 60. From 0 to 1000 rpm at 5000 rpm/s takes 0.2 s:
        // 0.5 * 5000 * 0.04 / 60 is 1.667 revolutions, or about 16667 counts.
        revolutions = (startSpeed_ * s + 0.5 * signedRate * s * s) / 60.0;
    } else {
        revolutions = (startSpeed_ * ramp + 0.5 * signedRate * ramp * ramp) / 60.0 +
                      target_ * (s - ramp) / 60.0;
    }
    return startPosition_ + revolutions * kCountsPerRev;
}

double MotorModel::PositionError(Time t) const {
    // A following error that grows with speed, as a position loop would show.
    return Speed(t) * 0.05 + Acceleration(t) * 0.001;
}

double MotorModel::Current(Time t) const {
    const double speed = Speed(t);
    const double seconds = std::chrono::duration<double>(t - origin_).count();
    const double friction = speed == 0.0 ? 0.0 : (speed > 0.0 ? 0.3 : -0.3);
    // Five ripple periods per revolution, so the frequency follows the speed and the ripple
    // vanishes at standstill.
    const double ripple = 0.02 * std::sin(2.0 * kPi * seconds * (std::fabs(speed) / 60.0 * 5.0));
    return 3.0e-4 * Acceleration(t) + 4.0e-4 * speed + friction + ripple;
}

double MotorModel::Torque(Time t) const {
    return Current(t) / 3.0 * 100.0;
}

double MotorModel::Voltage(Time t) const {
    const double seconds = std::chrono::duration<double>(t - origin_).count();
    return 311.0 - 0.8 * std::fabs(Current(t)) + 0.6 * std::sin(2.0 * kPi * 100.0 * seconds);
}

double MotorModel::Temperature(Time t) const {
    const double seconds = std::chrono::duration<double>(t - origin_).count();
    return 32.0 + 0.004 * std::fabs(Speed(t)) + 0.3 * std::sin(seconds / 60.0);
}

}  // namespace sim

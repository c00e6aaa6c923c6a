#include "sim/move_profile.h"

#include <cmath>

namespace sim {

namespace {

constexpr double kCountsPerRev = 10000.0;

// Speed (rpm) at `t` into the forward half: accelerate, cruise, decelerate, dwell.
double HalfSpeed(double t) {
    const double v = MoveProfile::kCruiseRpm;
    const double ta = MoveProfile::kAccelSeconds;
    const double tc = MoveProfile::kCruiseSeconds;
    const double tj = MoveProfile::kJerkSeconds;
    const double peak = v / (ta - tj);
    auto rise = [&](double x) {  // speed after x seconds of a change from 0 to v
        if (x <= 0.0) {
            return 0.0;
        }
        if (x < tj) {
            return peak * x * x / (2.0 * tj);
        }
        if (x < ta - tj) {
            return peak * tj / 2.0 + peak * (x - tj);
        }
        if (x < ta) {
            const double r = ta - x;
            return v - peak * r * r / (2.0 * tj);
        }
        return v;
    };
    if (t < ta) {
        return rise(t);
    }
    if (t < ta + tc) {
        return v;
    }
    return v - rise(t - ta - tc);
}

}  // namespace

MoveProfile::MoveProfile() {
    const double half = 2.0 * kAccelSeconds + kCruiseSeconds + kDwellSeconds;
    period_ = 2.0 * half;
    const auto halfSteps = static_cast<std::size_t>(std::llround(half / kTableStep));
    table_.resize(2 * halfSteps + 1);
    // Trapezoids of the exact speed; the way back mirrors the way out, so the
    // cycle ends exactly where it began.
    double position = 0.0;
    for (std::size_t i = 0; i <= halfSteps; ++i) {
        const double speed = HalfSpeed(static_cast<double>(i) * kTableStep);
        if (i > 0) {
            position += (table_[i - 1].speed + speed) / 2.0 * kTableStep / 60.0 * kCountsPerRev;
        }
        table_[i] = {position, speed};
    }
    const double top = table_[halfSteps].position;
    for (std::size_t i = 1; i <= halfSteps; ++i) {
        table_[halfSteps + i] = {top - table_[i].position, -table_[i].speed};
    }
}

ProfilePoint MoveProfile::At(double seconds) const {
    double t = std::fmod(seconds, period_);
    if (t < 0.0) {
        t += period_;
    }
    const double index = t / kTableStep;
    const auto i = static_cast<std::size_t>(index);
    if (i + 1 >= table_.size()) {
        return table_.back();
    }
    const double x = index - static_cast<double>(i);
    const ProfilePoint& a = table_[i];
    const ProfilePoint& b = table_[i + 1];
    return {a.position + (b.position - a.position) * x, a.speed + (b.speed - a.speed) * x};
}

}  // namespace sim

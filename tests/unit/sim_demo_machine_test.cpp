// The demo machine on its own: the repeating S-curve move, the loops' answer
// to the stiffness and inertia settings, JOG taking over, an alarm switching
// the power stage off, and values that depend only on the time and the seed.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "sim/demo_machine.h"
#include "sim/move_profile.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

TEST(SimMoveProfile, CycleReturnsToItsStartWithBoundedJerk) {
    const sim::MoveProfile profile;
    const double period = profile.PeriodSeconds();
    EXPECT_NEAR(profile.At(0.0).position, 0.0, 1e-6);
    EXPECT_NEAR(profile.At(period).position, 0.0, 1e-6);
    EXPECT_NEAR(profile.At(period * 3 + 0.7).speed, profile.At(0.7).speed, 1e-9);
    double top = 0.0;
    double bottom = 0.0;
    double maxJerk = 0.0;
    const double h = 0.001;
    for (double t = 2 * h; t < period; t += h) {
        const double a0 = (profile.At(t - h).speed - profile.At(t - 2 * h).speed) / h;
        const double a1 = (profile.At(t).speed - profile.At(t - h).speed) / h;
        maxJerk = std::max(maxJerk, std::fabs(a1 - a0) / h);
        top = std::max(top, profile.At(t).speed);
        bottom = std::min(bottom, profile.At(t).speed);
    }
    EXPECT_DOUBLE_EQ(top, sim::MoveProfile::kCruiseRpm);
    EXPECT_DOUBLE_EQ(bottom, -sim::MoveProfile::kCruiseRpm);
    // The acceleration ramps over the jerk time instead of jumping.
    const double peakAccel = sim::MoveProfile::kCruiseRpm /
                             (sim::MoveProfile::kAccelSeconds - sim::MoveProfile::kJerkSeconds);
    EXPECT_LT(maxJerk, 1.1 * peakAccel / sim::MoveProfile::kJerkSeconds);
}

struct Response {
    double followingError = 0.0;  // largest |error| while moving, counts
    double overshoot = 0.0;       // rpm above the cruise speed after accelerating
};

// One settled cycle (the second) of a machine with these settings.
Response Measure(int stiffness, double inertiaRatio) {
    const auto t0 = Clock::now();
    sim::DemoMachine machine(t0, 7);
    sim::LoopTuning tuning;
    tuning.stiffness = stiffness;
    tuning.inertiaRatio = inertiaRatio;
    machine.SetTuning(tuning, t0);
    const auto periodMs = static_cast<int>(std::lround(machine.profile().PeriodSeconds() * 1000));
    const int cruiseFrom = static_cast<int>(sim::MoveProfile::kAccelSeconds * 1000);
    const int cruiseTo = cruiseFrom + static_cast<int>(sim::MoveProfile::kCruiseSeconds * 1000);
    Response r;
    for (int ms = periodMs; ms < 2 * periodMs; ++ms) {
        const sim::MachineValues v = machine.At(t0 + milliseconds(ms));
        r.followingError = std::max(r.followingError, std::fabs(v.positionError));
        const int phase = ms - periodMs;
        if (phase > cruiseFrom && phase < cruiseTo) {
            r.overshoot = std::max(r.overshoot, v.speed - sim::MoveProfile::kCruiseRpm);
        }
    }
    return r;
}

TEST(SimDemoMachine, StifferFollowsCloserAndOvershootsMore) {
    const Response factory = Measure(12, 1.0);
    const Response stiffer = Measure(20, 1.0);
    EXPECT_LT(stiffer.followingError, factory.followingError / 2);
    EXPECT_GT(stiffer.overshoot, factory.overshoot + 15.0);
    // Noise alone stays below 2 rpm: the factory setting already overshoots.
    EXPECT_GT(factory.overshoot, 5.0);
    // With the load's true inertia ratio the speed loop is fast enough: no
    // overshoot beyond the noise, even at the higher stiffness.
    EXPECT_LT(Measure(20, 7.0).overshoot, 2.0);
}

TEST(SimDemoMachine, MoveRepeatsAndValuesDependOnlyOnTimeAndSeed) {
    const auto t0 = Clock::now();
    sim::DemoMachine a(t0, 3);
    sim::DemoMachine b(t0, 3);
    sim::DemoMachine other(t0, 4);
    const auto period = milliseconds(std::lround(a.profile().PeriodSeconds() * 1000));
    double low = 0.0;
    double high = 0.0;
    bool noiseDiffers = false;
    for (int ms = 5000; ms < 5000 + period.count(); ms += 7) {
        const auto t = t0 + milliseconds(ms);
        const sim::MachineValues va = a.At(t);
        const sim::MachineValues vb = b.At(t);
        EXPECT_EQ(va.speed, vb.speed);
        EXPECT_EQ(va.position, vb.position);
        EXPECT_EQ(va.voltage, vb.voltage);
        noiseDiffers = noiseDiffers || other.At(t).speed != va.speed;
        low = std::min(low, va.speed);
        high = std::max(high, va.speed);
        // A cycle later the machine is where it was, but for the noise.
        EXPECT_NEAR(a.At(t + period).speed, va.speed, 4.0) << ms;
        EXPECT_NEAR(a.At(t + period).position, va.position, 3.0) << ms;
    }
    EXPECT_TRUE(noiseDiffers);
    EXPECT_LT(low, -900.0);
    EXPECT_GT(high, 900.0);
    // Every monitored quantity moves: torque, current, bus and temperature.
    const sim::MachineValues accel = a.At(t0 + 3 * period + milliseconds(200));
    const sim::MachineValues cruise = a.At(t0 + 3 * period + milliseconds(800));
    EXPECT_GT(accel.torque, 30.0);
    EXPECT_NEAR(accel.current, accel.torque / 100.0 * sim::DemoMachine::kRatedCurrent, 0.1);
    EXPECT_LT(std::fabs(cruise.torque), 15.0);
    EXPECT_NE(accel.voltage, cruise.voltage);
    EXPECT_GT(cruise.temperature, 31.0);
    EXPECT_LT(cruise.temperature, 60.0);
}

TEST(SimDemoMachine, JogTakesOverWhileHeldThenTheMoveResumes) {
    const auto t0 = Clock::now();
    sim::DemoMachine m(t0, 1);
    const auto press = t0 + milliseconds(700);  // cruising forward
    m.Jog(-1, 300, 100, 100, press);
    const sim::MachineValues held = m.At(press + milliseconds(1500));
    EXPECT_NEAR(held.speed, -300.0, 5.0);
    EXPECT_NEAR(held.speedCommand, -300.0, 5.0);
    // Held much longer than a cycle: still jogging.
    EXPECT_NEAR(m.At(press + milliseconds(9000)).speed, -300.0, 5.0);

    const auto release = press + milliseconds(9000);
    m.Jog(0, 300, 100, 100, release);
    EXPECT_NEAR(m.At(release + milliseconds(400)).speed, 0.0, 5.0);
    double fastest = 0.0;
    for (int ms = 500; ms < 5000; ms += 10) {
        fastest = std::max(fastest, std::fabs(m.At(release + milliseconds(ms)).speed));
    }
    EXPECT_GT(fastest, 900.0) << "the move starts again";
}

TEST(SimDemoMachine, PowerStageOffCoastsWithoutTorqueAndResumes) {
    const auto t0 = Clock::now();
    sim::DemoMachine m(t0, 1);
    const auto off = t0 + milliseconds(800);
    const double before = m.At(off).speed;
    m.SetEnabled(false, off);
    const sim::MachineValues coasting = m.At(off + milliseconds(500));
    EXPECT_NEAR(coasting.torque, 0.0, 2.0);
    EXPECT_LT(coasting.speed, before);
    EXPECT_GT(coasting.speed, 0.0);
    EXPECT_NEAR(coasting.positionError, 0.0, 2.0) << "the command follows the axis";

    const auto on = off + milliseconds(30000);
    m.SetEnabled(true, on);
    double fastest = 0.0;
    for (int ms = 0; ms < 5000; ms += 10) {
        fastest = std::max(fastest, std::fabs(m.At(on + milliseconds(ms)).speed));
    }
    EXPECT_GT(fastest, 900.0);
}

TEST(SimDemoMachine, LongIdleSkipsAheadWithoutLosingTheMove) {
    const auto t0 = Clock::now();
    sim::DemoMachine m(t0, 1);
    const auto later = t0 + std::chrono::hours(10);
    double low = 0.0;
    double high = 0.0;
    for (int ms = 0; ms < 4200; ms += 10) {
        const double speed = m.At(later + milliseconds(ms)).speed;
        low = std::min(low, speed);
        high = std::max(high, speed);
    }
    EXPECT_LT(low, -900.0);
    EXPECT_GT(high, 900.0);
    // A time before the kept history reads the oldest kept values, not garbage.
    EXPECT_TRUE(std::isfinite(m.At(t0).speed));
}

}  // namespace

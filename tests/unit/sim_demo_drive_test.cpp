// The demo machine behind the drive's registers on the demo configuration:
// which parameters it obeys and where its values appear.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "config/read_cfg_file.h"
#include "sim/drive_state.h"
#include "sim/move_profile.h"
#include "sim/sim_config.h"
#include "support/sim_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

sim::SimConfig DemoSimConfig() {
    CReadCfgFile cfg;
    cfg.ReadConfigFile(SimFixture::DemoConfig());
    return sim::SimConfigFrom(cfg);
}

// Joins two 16-bit registers, the low word at the lower address, into one signed 32-bit value:
// 0xFFFE followed by 0xFFFF gives -2. Both halves are read for the same instant, so the pair
// cannot mix two positions of a moving axis.
std::int32_t Wide(const sim::DriveState& state, int address, Clock::time_point at) {
    return static_cast<std::int32_t>(
        state.Read(address, at) | (static_cast<std::uint32_t>(state.Read(address + 1, at)) << 16));
}

TEST(SimDemoDrive, LoopSettingsAndMonitoredQuantitiesComeFromTheNames) {
    const sim::SimConfig config = DemoSimConfig();
    // The tuning fields hold register addresses, not setting values. An address is the group times
    // 100 plus the number, so P1-10 is 110.
    EXPECT_EQ(config.tuning.inertiaRatio, 6);    // P0-06 惯量比
    EXPECT_EQ(config.tuning.stiffness, 7);       // P0-07 刚性等级
    EXPECT_EQ(config.tuning.positionGain, 100);  // P1-00 第一位置环增益, not the second set
    EXPECT_EQ(config.tuning.speedGain, 101);     // P1-01
    EXPECT_EQ(config.tuning.integralTime, 102);  // P1-02
    EXPECT_EQ(config.tuning.speedFeedforward, 110);  // P1-10, not its filter time (P1-11)
    using Q = sim::StateQuantity;
    // Two names may lead to one quantity: 实际转矩 and 平均负载率 both give Torque.
    const struct {
        const char16_t* name;
        Q quantity;
    } cases[] = {
        {u"电机转速", Q::Speed},
        {u"速度指令", Q::SpeedCommand},
        {u"转矩指令", Q::TorqueCommand},
        {u"实际转矩", Q::Torque},
        {u"位置指令累计", Q::PositionCommand},
        {u"反馈位置累计", Q::Position},
        {u"位置偏差", Q::PositionError},
        {u"平均负载率", Q::Torque},
        {u"指令脉冲频率", Q::Held},
        {u"负载惯量比", Q::Held},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sim::QuantityFromName(c.name), c.quantity);
    }
}

// Largest following error (2056, INT32) over one settled move cycle.
int FollowingError(int stiffness) {
    const auto t0 = Clock::now();
    sim::DriveState state(DemoSimConfig(), {}, 1000, t0);
    state.RunDemoMachine(1, t0);
    // The stiffness goes in through its register, P0-07 at address 7, so the test also covers the
    // path from a register write to the machine's loops.
    state.Force(7, static_cast<std::uint16_t>(stiffness), t0);
    const sim::MoveProfile profile;
    const auto periodMs = static_cast<int>(profile.PeriodSeconds() * 1000);
    int largest = 0;
    // Starting one period in leaves out the first run-up from standstill. The error changes sign
    // with the direction of travel, hence the absolute value below.
    for (int ms = periodMs; ms < 2 * periodMs; ms += 5) {
        largest = std::max(largest, std::abs(Wide(state, 2056, t0 + milliseconds(ms))));
    }
    return largest;
}

TEST(SimDemoDrive, StiffnessParameterChangesTheFollowingError) {
    const int factory = FollowingError(12);
    // 1000 rpm is 16.67 revolutions per second; the 70 % not fed forward, divided by 48/s, leaves
    // a lag of about 0.24 revolution.
    EXPECT_GT(factory, 1500);  // 1000 rpm with 30 % feed-forward at 48/s
    EXPECT_LT(FollowingError(20), factory / 2);
}

TEST(SimDemoDrive, RegistersShowTheMoveAndAnAlarmStopsTheTorque) {
    const auto t0 = Clock::now();
    sim::DriveState state(DemoSimConfig(), {}, 1000, t0);
    state.RunDemoMachine(1, t0);
    const auto cruise = t0 + milliseconds(800);
    EXPECT_NEAR(static_cast<std::int16_t>(state.Read(2048, cruise)), 1000, 30);  // speed, rpm
    // Command minus feedback must equal the error exactly, which only works because all three are
    // read for the same instant.
    EXPECT_EQ(Wide(state, 2052, cruise) - Wide(state, 2054, cruise), Wide(state, 2056, cruise));
    const auto accel = t0 + milliseconds(200);
    EXPECT_GT(static_cast<std::int16_t>(state.Read(2051, accel)), 300);  // torque ×0.1 %
    EXPECT_GT(state.Read(2060, accel), 50);                              // RMS current ×0.01 A

    state.SetAlarmCode(6, cruise);
    EXPECT_EQ(state.Read(2058, cruise), 6);
    const auto coasting = cruise + milliseconds(300);
    // Without torque the axis coasts: within 2 % of zero torque, yet still turning 300 ms later.
    EXPECT_NEAR(static_cast<std::int16_t>(state.Read(2051, coasting)), 0, 20);
    EXPECT_GT(static_cast<std::int16_t>(state.Read(2048, coasting)), 100);
    state.Force(2058, 0, coasting);  // clearing the alarm through the register
    EXPECT_EQ(state.Read(2058, coasting), 0);
    int fastest = 0;
    // Five seconds are searched in either direction, so the check does not depend on where in its
    // cycle the move resumes.
    for (int ms = 0; ms < 5000; ms += 10) {
        fastest = std::max(
            fastest,
            std::abs(static_cast<std::int16_t>(state.Read(2048, coasting + milliseconds(ms)))));
    }
    EXPECT_GT(fastest, 900);
}

}  // namespace

// The demo drive as a user meets it: `kelvaractl record` of its speed shows
// the repeating move, and the control channel's alarm stops the torque.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "link_cli_run.h"
#include "sim/control_channel.h"
#include "sim/move_profile.h"
#include "support/sim_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

TEST(SimDemoMotion, RecordedSpeedShowsTheRepeatingMove) {
    SimFixture f(sim::DemoOptions(SimFixture::DemoConfig()));
    ASSERT_TRUE(f.started());
    const auto csv = f.dir() / "speed.csv";
    constexpr int kPeriodMs = 2;
    const CliRun r =
        RunKelvaractl({"record", "--device", f.path(), "--baud", "115200", "--cfg",
                       SimFixture::DemoConfig().string(), "--channels", "电机转速", "--period",
                       std::to_string(kPeriodMs), "--seconds", "5", "--csv", csv.string()});
    ASSERT_EQ(r.status, 0) << r.err;

    std::ifstream in(csv);
    std::string line;
    std::getline(in, line);
    std::vector<double> speed;
    while (std::getline(in, line)) {
        speed.push_back(std::stod(line.substr(line.find(',') + 1)));
    }
    const sim::MoveProfile profile;
    const auto shift = static_cast<std::size_t>(profile.PeriodSeconds() * 1000 / kPeriodMs);
    // Five seconds hold more than one cycle.
    ASSERT_GT(speed.size(), shift + 200) << "samples";
    const auto [low, high] = std::minmax_element(speed.begin(), speed.end());
    EXPECT_LT(*low, -800.0);
    EXPECT_GT(*high, 800.0);
    // One period later the speed is the same, but for noise; half a period
    // later the axis runs the other way.
    double samePhase = 0.0;
    double halfPhase = 0.0;
    const std::size_t overlap = speed.size() - shift;
    for (std::size_t i = 0; i < overlap; ++i) {
        samePhase += std::fabs(speed[i + shift] - speed[i]);
        halfPhase += std::fabs(speed[i + shift / 2] + speed[i]);
    }
    EXPECT_LT(samePhase / overlap, 10.0);
    EXPECT_LT(halfPhase / overlap, 10.0);
}

// Waits up to a generous time for `done`, polling.
template <class Done>
bool WaitFor(Done done) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(milliseconds(10));
    }
    return true;
}

TEST(SimDemoMotion, ControlChannelAlarmSwitchesThePowerStage) {
    SimFixture f(sim::DemoOptions(SimFixture::DemoConfig()));
    ASSERT_TRUE(f.started());
    auto speed = [&f] { return std::abs(static_cast<std::int16_t>(f.sim().Holding(2048))); };
    ASSERT_TRUE(WaitFor([&] { return speed() > 500; })) << "the axis moves";

    EXPECT_EQ(sim::RunControlCommand(f.sim(), "alarm 6"), "ok");
    EXPECT_EQ(f.sim().Holding(2058), 6);
    // Torque (×0.1 %) and its command drop to nothing; the axis coasts down.
    EXPECT_TRUE(WaitFor([&] {
        return std::abs(static_cast<std::int16_t>(f.sim().Holding(2051))) < 20 &&
               f.sim().Holding(2050) == 0;
    }));

    EXPECT_EQ(sim::RunControlCommand(f.sim(), "alarm 0"), "ok");
    EXPECT_EQ(f.sim().Holding(2058), 0);
    EXPECT_TRUE(WaitFor([&] { return speed() > 900; })) << "the move resumes";
}

}  // namespace

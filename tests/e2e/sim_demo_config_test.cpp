// The simulated drive reading the demo Define.cfg, as the program and the demo
// mode use it: limits, access and factory values from the parameter tables,
// state values at the configured addresses, JOG through the configured rows.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/sim_fixture.h"

namespace {

using Bytes = SimFixture::Bytes;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

Bytes Write(int address, int value) {
    return {0x01,
            0x06,
            static_cast<std::uint8_t>(address >> 8),
            static_cast<std::uint8_t>(address & 0xFF),
            static_cast<std::uint8_t>((value >> 8) & 0xFF),
            static_cast<std::uint8_t>(value & 0xFF)};
}

Bytes Refused(int code) {
    return SimFixture::WithCrc({0x01, 0x86, static_cast<std::uint8_t>(code)});
}

TEST(SimDemoConfig, ParameterRulesComeFromTheTables) {
    SimFixture f;
    ASSERT_TRUE(f.started());
    // Factory values are the tables' own (P0-00 drive model, P0-06 inertia ratio).
    EXPECT_EQ(f.sim().Holding(0), 1204);
    EXPECT_EQ(f.sim().Holding(6), 100);
    EXPECT_EQ(f.Transact(Write(0, 1), 5), Refused(6));  // read-only row
    EXPECT_EQ(f.Transact(Write(2, 6), 5), Refused(9));  // control mode 0..5
    EXPECT_EQ(f.Transact(Write(2, 5), 8), SimFixture::WithCrc(Write(2, 5)));
    // P1-27, -6000..6000: the word is taken as signed.
    EXPECT_EQ(f.Transact(Write(127, 0xE890), 8), SimFixture::WithCrc(Write(127, 0xE890)));
    EXPECT_EQ(f.Transact(Write(127, 0xE88F), 5), Refused(9));
    EXPECT_EQ(f.Transact(Write(30, 0), 5), Refused(4));  // past the end of P0
}

TEST(SimDemoConfig, StateValuesAndJogFollowTheConfiguration) {
    SimFixture f;
    ASSERT_TRUE(f.started());
    EXPECT_NEAR(f.sim().Holding(2059), 3110, 30);                            // bus voltage ×0.1 V
    EXPECT_NEAR(static_cast<std::int16_t>(f.sim().Holding(2061)), 320, 30);  // temperature ×0.1 °C
    f.sim().SetDiscreteInput(0, true);
    f.sim().SetDiscreteInput(1, false);
    EXPECT_EQ(f.sim().Holding(2066) & 0x3, 0x1);  // DI state bits

    // JOG speed (P0-23) leaves the factory at 200 rpm.
    EXPECT_EQ(f.sim().Holding(23), 200);
    EXPECT_EQ(f.Transact(Write(61165, 1), 8), SimFixture::WithCrc(Write(61165, 1)));
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (f.sim().Holding(2048) != 200 && Clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(5));
    }
    EXPECT_EQ(f.sim().Holding(2048), 200);
    EXPECT_EQ(f.sim().Holding(2049), 200);  // speed command
    EXPECT_GT(f.sim().Holding(2060), 0);    // RMS current
}

}  // namespace

// The notch assistant starting from the notches the drive already holds,
// closed around the simulated drive's spectrum model (resonances at 600 Hz
// and 900 Hz): whatever it proposes is applied, measured again and planned
// again, and the second plan must change nothing.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "drive/tuning/notch_suggest.h"
#include "sim/spectrum_model.h"

namespace {

using Words = std::array<std::uint16_t, 6>;

std::vector<double> Measure(const Words& w, std::uint32_t seed) {
    const auto setting = [&](std::size_t first) {
        sim::NotchSetting s;
        s.on = w[first] != 0;
        s.frequencyHz = w[first + 1];
        s.depthPercent = w[first + 2];
        return s;
    };
    return sim::MeasureSpectrum(setting(0), setting(3), seed);
}

Words Apply(Words w, const NotchPlan& plan) {
    for (const NotchRegisterChange& c : plan.Changes()) {
        w[static_cast<std::size_t>(c.address - 155)] = c.to;
    }
    return w;
}

bool Near(int hz, double target) {
    return std::abs(hz - target) <= 12.0;
}

TEST(NotchPlan, StartsFromTheNotchesInPlaceAndASecondApplyChangesNothing) {
    const std::array<NotchLimits, 2> limits{};
    const struct {
        const char* name;
        Words start;
        // Expected after the first apply: notch 1 and 2 centres (0: off).
        double notch1Hz;
        double notch2Hz;
        std::size_t firstChanges;  // notches the first plan changes
    } cases[] = {
        {"none", {0, 0, 100, 0, 0, 100}, 600, 900, 2},
        {"one on the 600 Hz resonance", {1, 601, 14, 0, 0, 100}, 601, 900, 1},
        {"one on the 900 Hz resonance", {1, 899, 10, 0, 0, 100}, 899, 600, 1},
        {"both on", {1, 601, 14, 1, 900, 10}, 601, 900, 0},
        {"both on, in the other order", {1, 900, 10, 1, 601, 14}, 900, 601, 0},
        // A notch the user placed away from any resonance stays where it is;
        // the free one takes the highest resonance.
        {"one off-resonance", {1, 300, 50, 0, 0, 100}, 300, 600, 1},
        // A notch on the resonance but too shallow is deepened, not moved.
        {"one on the resonance, too shallow", {1, 600, 90, 0, 0, 100}, 600, 900, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const NotchPlan first = PlanNotches(Measure(c.start, 1), c.start, limits);
        ASSERT_EQ(first.resonances.size(), 2u) << "the machine's own resonances are seen";
        EXPECT_NEAR(first.resonances[0].hz, 600, 4);
        EXPECT_NEAR(first.resonances[1].hz, 900, 4);
        EXPECT_EQ(first.proposals.size(), c.firstChanges);
        const Words once = Apply(c.start, first);
        EXPECT_TRUE(Near(once[1], c.notch1Hz)) << once[1];
        if (c.notch2Hz > 0) {
            EXPECT_EQ(once[3], 1);
            EXPECT_TRUE(Near(once[4], c.notch2Hz)) << once[4];
        }
        // Measured again through the new notches (other noise), planned again.
        for (const std::uint32_t seed : {2u, 3u, 4u}) {
            const NotchPlan second = PlanNotches(Measure(once, seed), once, limits);
            EXPECT_TRUE(second.Changes().empty())
                << "seed " << seed << ": " << second.Changes().size() << " writes, first to "
                << (second.Changes().empty() ? 0 : second.Changes()[0].address);
        }
    }
}

TEST(NotchPlan, WritesOnlyTheWordsThatChangeFrequencyAndDepthBeforeTheSwitch) {
    const std::array<NotchLimits, 2> limits{};
    // Notch 2 already holds the frequency it will be given, but is switched off.
    const Words off{0, 0, 100, 0, 0, 100};
    const NotchPlan blind = PlanNotches(Measure(off, 1), off, limits);
    ASSERT_EQ(blind.proposals.size(), 2u);
    const Words start{0,  0, 100, 0, static_cast<std::uint16_t>(blind.proposals[1].frequencyHz),
                      100};
    const NotchPlan plan = PlanNotches(Measure(start, 1), start, limits);
    const std::vector<NotchRegisterChange> changes = plan.Changes();
    ASSERT_FALSE(changes.empty());
    std::vector<int> order;
    for (const NotchRegisterChange& c : changes) {
        EXPECT_NE(c.from, c.to) << c.address;
        EXPECT_EQ(c.from, start[static_cast<std::size_t>(c.address - 155)]);
        order.push_back(c.address);
    }
    EXPECT_EQ(order, (std::vector<int>{156, 157, 155, 160, 158}))
        << "notch 2's frequency already holds its value";

    // A switch that holds another non-zero word is on: not rewritten.
    const Words on5{5, 600, 10, 0, 0, 100};
    for (const NotchRegisterChange& c : PlanNotches(Measure(on5, 1), on5, limits).Changes()) {
        EXPECT_NE(c.address, 155);
    }
}

TEST(NotchPlan, OnlyTheChosenNotchMayChange) {
    const std::array<NotchLimits, 2> limits{};
    const Words none{0, 0, 100, 0, 0, 100};
    const NotchPlan plan = PlanNotches(Measure(none, 1), none, limits, 2);
    ASSERT_EQ(plan.proposals.size(), 1u);
    EXPECT_EQ(plan.proposals[0].notch, 2);
    EXPECT_NEAR(plan.proposals[0].frequencyHz, 600, 4) << "the highest resonance";
}

}  // namespace

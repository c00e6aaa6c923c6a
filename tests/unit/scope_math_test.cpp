// Scope measurements checked against values worked out here from the signals'
// own formulas, not from the code under test.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "math/sample_trigger.h"
#include "math/signal_stats.h"
#include "math/step_response.h"

namespace {

constexpr double kPi = std::numbers::pi;

std::vector<double> Sine(std::size_t n, double periodS, double hz, double amp, double offset,
                         double phase = 0.3) {
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = offset + amp * std::sin(2 * kPi * hz * static_cast<double>(i) * periodS + phase);
    }
    return v;
}

TEST(SignalStats, ExtremesMeanAndRmsOfASmallRun) {
    const std::vector<double> v{1.0, -2.0, 4.0, 3.0, NAN};
    const SignalStats s = ComputeSignalStats(v);
    EXPECT_EQ(s.count, 4u);
    EXPECT_DOUBLE_EQ(s.min, -2.0);
    EXPECT_DOUBLE_EQ(s.max, 4.0);
    EXPECT_DOUBLE_EQ(s.peakToPeak, 6.0);
    EXPECT_DOUBLE_EQ(s.mean, 1.5);
    EXPECT_DOUBLE_EQ(s.rms, std::sqrt((1.0 + 4.0 + 16.0 + 9.0) / 4.0));
    EXPECT_EQ(ComputeSignalStats({}).count, 0u);
}

TEST(SignalStats, SineOverWholePeriodsHasItsTextbookFigures) {
    // 50 Hz at 1 ms: 20 samples per period, 10 whole periods.
    const auto v = Sine(200, 0.001, 50.0, 3.0, 1.0, 0.0);
    const SignalStats s = ComputeSignalStats(v);
    EXPECT_NEAR(s.mean, 1.0, 1e-12);
    // RMS of offset plus sine: sqrt(offset^2 + amp^2 / 2).
    EXPECT_NEAR(s.rms, std::sqrt(1.0 + 9.0 / 2.0), 1e-12);
    EXPECT_NEAR(s.max, 4.0, 1e-12);
    EXPECT_NEAR(s.min, -2.0, 1e-12);
}

TEST(DominantTone, FindsFrequencyAndAmplitudeOfKnownSines) {
    struct Case {
        std::size_t n;
        double periodS, hz, amp, offset;
    };
    const Case cases[] = {
        {1500, 0.001, 37.0, 3.0, 0.0},       // 55.5 periods: the tone falls between bins
        {1000, 0.001, 50.0, 1200.0, 300.0},  // whole periods, large offset
        {997, 0.002, 12.345, 0.5, -10.0},    // prime length
        {100000, 0.001, 3.21, 2500.0, 0.0},  // a full graph line
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hz);
        const auto v = Sine(c.n, c.periodS, c.hz, c.amp, c.offset);
        const DominantTone t = FindDominantTone(v, c.periodS);
        ASSERT_TRUE(t.found);
        EXPECT_NEAR(t.hz, c.hz, c.hz * 2e-4);
        EXPECT_NEAR(t.amplitude, c.amp, c.amp * 5e-3);
    }
}

TEST(DominantTone, StrongerOfTwoTonesWinsAndFlatSignalsHaveNone) {
    auto v = Sine(4000, 0.001, 80.0, 1.0, 0.0);
    const auto w = Sine(4000, 0.001, 15.0, 4.0, 0.0, 1.1);
    for (std::size_t i = 0; i < v.size(); ++i) {
        v[i] += w[i];
    }
    const DominantTone t = FindDominantTone(v, 0.001);
    ASSERT_TRUE(t.found);
    EXPECT_NEAR(t.hz, 15.0, 0.01);
    EXPECT_NEAR(t.amplitude, 4.0, 0.02);

    EXPECT_FALSE(FindDominantTone(std::vector<double>(500, 7.0), 0.001).found);
    EXPECT_FALSE(FindDominantTone(std::vector<double>{1.0, 2.0, 3.0}, 0.001).found);
}

// First order, from 100 to 600, step at ts, time constant tau, sampled every dt.
TEST(StepResponse, FirstOrderStepHasNoOvershootAndLogSettling) {
    const double dt = 0.1, ts = 20.0, tau = 15.0;
    std::vector<double> v(3000);
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double t = static_cast<double>(i) * dt;
        v[i] = t < ts ? 100.0 : 100.0 + 500.0 * (1.0 - std::exp(-(t - ts) / tau));
    }
    const StepResponse r = AnalyseStep(v, dt);
    ASSERT_TRUE(r.valid);
    EXPECT_NEAR(r.initial, 100.0, 1e-9);
    EXPECT_NEAR(r.final, 600.0, 1e-4);
    ASSERT_TRUE(r.risen);
    EXPECT_NEAR(r.t10, ts + tau * std::log(1.0 / 0.9), 0.01);
    EXPECT_NEAR(r.riseTime, tau * std::log(9.0), 0.01);
    // The final value is the mean of the last samples, which the curve still
    // creeps past by a few millionths.
    EXPECT_NEAR(r.overshootPercent, 0.0, 1e-4);
    ASSERT_TRUE(r.settled);
    EXPECT_NEAR(r.settlingTime, ts + tau * std::log(50.0), 0.01);
}

// Second order, damping zeta, natural frequency wn, falling from 1000 to 0 so the
// sign handling is covered too.
TEST(StepResponse, UnderdampedSecondOrderStep) {
    const double zeta = 0.3, wn = 2.0, dt = 0.001, ts = 1.0;
    const double wd = wn * std::sqrt(1 - zeta * zeta);
    const double phi = std::acos(zeta);
    auto unit = [&](double t) {
        if (t < 0) {
            return 0.0;
        }
        return 1.0 - std::exp(-zeta * wn * t) / std::sqrt(1 - zeta * zeta) * std::sin(wd * t + phi);
    };
    std::vector<double> v(20000);
    for (std::size_t i = 0; i < v.size(); ++i) {
        v[i] = 1000.0 - 1000.0 * unit(static_cast<double>(i) * dt - ts);
    }
    // Textbook figures, and the last 2 % band exit found by a fine scan of the formula.
    const double overshoot = 100.0 * std::exp(-kPi * zeta / std::sqrt(1 - zeta * zeta));
    const double peakTime = ts + kPi / wd;
    double settle = 0.0;
    for (double t = 0.0; t < 19.0; t += 1e-5) {
        if (std::abs(unit(t) - 1.0) > 0.02) {
            settle = t;
        }
    }
    double t10 = 0.0, t90 = 0.0;
    for (double t = 0.0; t90 == 0.0; t += 1e-5) {
        if (t10 == 0.0 && unit(t) >= 0.1) {
            t10 = t;
        }
        if (unit(t) >= 0.9) {
            t90 = t;
        }
    }

    const StepResponse r = AnalyseStep(v, dt);
    ASSERT_TRUE(r.valid);
    EXPECT_NEAR(r.initial, 1000.0, 1e-9);
    EXPECT_NEAR(r.final, 0.0, 0.5);
    EXPECT_NEAR(r.overshootPercent, overshoot, 0.1);
    EXPECT_NEAR(r.peakTime, peakTime, 2 * dt);
    EXPECT_NEAR(r.riseTime, t90 - t10, 2e-3);
    ASSERT_TRUE(r.settled);
    EXPECT_NEAR(r.settlingTime, ts + settle, 5e-3);
}

TEST(StepResponse, FlatOrUnsettledRuns) {
    EXPECT_FALSE(AnalyseStep(std::vector<double>(100, 5.0), 1.0).valid);
    EXPECT_FALSE(AnalyseStep(std::vector<double>{1.0, 2.0}, 1.0).valid);
    // Still ringing at the end: figures, but not settled.
    std::vector<double> v(200);
    for (std::size_t i = 0; i < v.size(); ++i) {
        v[i] = i < 50 ? 0.0 : 100.0 + 30.0 * std::cos(static_cast<double>(i) * 0.7);
    }
    const StepResponse r = AnalyseStep(v, 1.0);
    ASSERT_TRUE(r.valid);
    EXPECT_FALSE(r.settled);
}

std::vector<TriggerFrame> Feed(SampleTrigger& trig, const std::vector<double>& v) {
    std::vector<TriggerFrame> frames;
    for (const double x : v) {
        if (auto f = trig.Push(x)) {
            frames.push_back(*f);
        }
    }
    return frames;
}

// A square wave: low for 300 samples, high for 300, starting low.
std::vector<double> Square(std::size_t n) {
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = (i / 300) % 2 == 0 ? -5.0 : 5.0;
    }
    return v;
}

TEST(SampleTrigger, ModesOnASquareWave) {
    TriggerSettings s;
    s.edge = TriggerEdge::Rising;
    s.level = 0.0;
    s.prePercent = 25;
    s.windowPoints = 400;
    const auto v = Square(3000);  // rising edges at 300, 900, 1500, 2100, 2700

    s.mode = TriggerMode::Off;
    SampleTrigger off(s);
    EXPECT_TRUE(Feed(off, v).empty());

    s.mode = TriggerMode::Single;
    SampleTrigger single(s);
    auto frames = Feed(single, v);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(frames[0].triggered);
    EXPECT_EQ(frames[0].trigger, 300u);
    EXPECT_EQ(frames[0].first, 200u);  // 25 % of 400 before the event
    EXPECT_TRUE(single.holding());
    single.Rearm();
    frames = Feed(single, Square(1200));  // numbering goes on: edges at 3300, 3900
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].trigger, 3300u);

    s.mode = TriggerMode::Normal;
    SampleTrigger normal(s);
    frames = Feed(normal, v);
    ASSERT_EQ(frames.size(), 5u);  // the window of the edge at 2700 ends with the last sample
    for (std::size_t k = 0; k < frames.size(); ++k) {
        EXPECT_EQ(frames[k].trigger, 300u + 600u * k);
        EXPECT_EQ(frames[k].first, frames[k].trigger - 100u);
    }

    s.edge = TriggerEdge::Falling;
    SampleTrigger falling(s);
    frames = Feed(falling, v);  // falling edges at 600, 1200, ...
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0].trigger, 600u);
}

TEST(SampleTrigger, EventTooEarlyForItsPreShareIsSkipped) {
    TriggerSettings s;
    s.mode = TriggerMode::Normal;
    s.prePercent = 90;
    s.windowPoints = 1000;  // 900 samples must precede the event
    SampleTrigger trig(s);
    const auto frames = Feed(trig, Square(3000));
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0].trigger, 900u);
    EXPECT_EQ(frames[0].first, 0u);
}

TEST(SampleTrigger, AutoShowsWindowsWithoutEventsAndTriggersWhenOneComes) {
    TriggerSettings s;
    s.mode = TriggerMode::Auto;
    s.level = 100.0;  // never reached by the first 1000 samples
    s.windowPoints = 200;
    s.prePercent = 10;
    std::vector<double> v(1000, 0.0);
    v.resize(1400, 150.0);  // crosses at 1000
    SampleTrigger trig(s);
    const auto frames = Feed(trig, v);
    ASSERT_GE(frames.size(), 5u);
    EXPECT_FALSE(frames[0].triggered);
    EXPECT_EQ(frames[0].first, 0u);
    EXPECT_EQ(frames[1].first, 200u);
    bool sawEvent = false;
    for (const auto& f : frames) {
        if (f.triggered) {
            sawEvent = true;
            EXPECT_EQ(f.trigger, 1000u);
            EXPECT_EQ(f.first, 980u);
        }
    }
    EXPECT_TRUE(sawEvent);
}

TEST(SampleTrigger, AlarmFiresWhenTheCodeLeavesZero) {
    TriggerSettings s;
    s.mode = TriggerMode::Single;
    s.edge = TriggerEdge::Alarm;
    s.prePercent = 0;
    s.windowPoints = 10;
    std::vector<double> v(50, 0.0);
    for (std::size_t i = 30; i < 50; ++i) {
        v[i] = 12.0;  // stays non-zero: one event only
    }
    SampleTrigger trig(s);
    const auto frames = Feed(trig, v);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].trigger, 30u);
    EXPECT_EQ(frames[0].first, 30u);
}

}  // namespace

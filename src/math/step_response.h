#pragma once
// Step-response figures of one run of samples, read the way a commissioning
// engineer reads a speed or position step: where it starts and ends, how fast
// it rises, how far it overshoots and when it stays within ±2 % of its end.

#include <cstddef>
#include <span>

struct StepResponse {
    bool valid = false;  // false for fewer than 3 samples or no change between start and end
    double start = 0.0;  // time of the run's first sample; the other times count from it too
    double initial = 0.0;
    double final = 0.0;
    // Times in the samples' time unit, the run's first sample at `start` (0 from
    // AnalyseStep); the crossings are interpolated between samples.
    double t10 = 0.0;
    double t90 = 0.0;
    double riseTime = 0.0;          // t90 - t10
    bool risen = false;             // false when the run never reaches 90 %
    double overshootPercent = 0.0;  // 0 when the response never passes its final value
    double peakTime = 0.0;
    double peakValue = 0.0;
    double settlingTime = 0.0;  // entry into the ±2 % band for good
    bool settled = false;       // false when the last sample is still outside the band
};

// `period` is the time between samples. The initial value is the mean of the
// first 2 % of the samples (at least one), the final value that of the last 2 %,
// so a little noise on a flat start or end does not move every figure.
StepResponse AnalyseStep(std::span<const double> values, double period);

#pragma once
// The tuning assistant's input-shaping proposal from a recording of the
// vibration left after a move: the frequency to enter, and the page's
// oscillation counts ranked by the vibration their damping ratio would leave.

#include <span>
#include <vector>

#include "math/residual_vibration.h"

struct ShapingChoice {
    int oscillations = 0;   // the vibration page's count, 1..15
    float ratio = 0.0f;     // its damping ratio
    double residual = 0.0;  // mean share left over the damping band around the estimate
    double delaySeconds = 0.0;
};

struct ShapingProposal {
    ResidualVibration vibration;
    double frequencyHz = 0.0;           // within the page's range 0..200
    std::vector<ShapingChoice> ranked;  // least residual first, then least delay
};

// Nothing found (vibration.found false) leaves the rest empty.
ShapingProposal ProposeShaping(std::span<const double> values, double samplePeriodSeconds);

#pragma once
// The low-frequency vibration left after a move, read from a recording: its
// frequency from the spacing of its crests, its damping from the logarithmic
// decrement of their heights; and how much of it a zero-vibration (ZV) input
// shaper leaves when the machine's damping differs from the one designed for.

#include <span>

struct ResidualVibration {
    bool found = false;  // false without at least three crests above the noise
    double hz = 0.0;     // natural frequency (the damped one corrected by the damping)
    double dampedHz = 0.0;
    double damping = 0.0;  // ratio, from the logarithmic decrement
    int crests = 0;
};

ResidualVibration EstimateResidualVibration(std::span<const double> values,
                                            double samplePeriodSeconds);

// Residual vibration of a ZV shaper designed for (hz, designDamping) on a mode
// of the same frequency with `actualDamping`, as a share of the unshaped one
// (0: none left, 1: as much as without shaping).
double ZvResidual(double hz, double designDamping, double actualDamping);

// The delay a ZV shaper adds: half the damped period.
double ZvDelaySeconds(double hz, double designDamping);

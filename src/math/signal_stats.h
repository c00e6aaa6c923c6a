#pragma once
// Scope measurements of one run of samples: extremes, mean, RMS, and the
// strongest periodic component. Values are taken as they are (the caller has
// already applied the channel's scale); NaN samples take no part.

#include <cstddef>
#include <span>

struct SignalStats {
    std::size_t count = 0;  // samples that took part; the rest is meaningless while 0
    double min = 0.0;
    double max = 0.0;
    double peakToPeak = 0.0;
    double mean = 0.0;
    double rms = 0.0;  // of the values themselves, offset included, as a true-RMS meter shows
};

SignalStats ComputeSignalStats(std::span<const double> values);

struct DominantTone {
    bool found = false;  // false for fewer than 4 samples or a signal without variation
    double hz = 0.0;
    double amplitude = 0.0;  // peak amplitude of that sine, in the values' unit
};

// The strongest sine in the samples (mean removed), `samplePeriodSeconds` apart.
// The spectrum is found by FFT and its peak refined between bins, so a tone that
// does not fit a whole number of periods into the range is still read closely.
DominantTone FindDominantTone(std::span<const double> values, double samplePeriodSeconds);

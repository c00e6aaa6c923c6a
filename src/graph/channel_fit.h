#pragma once
// A channel's scale chosen to show its data whole: units per division a round
// number (1, 2 or 5 times a power of ten) and a window of ten divisions that
// starts on a division. The window always holds 0, as the page's up/down
// shifts keep it, so a fitted channel can be moved on from there.

#include <span>

struct ChannelFit {
    int unitsPerDivision = 1;
    double low = -5.0;  // the window is [low, low + 10 × unitsPerDivision]
    double High() const { return low + 10.0 * unitsPerDivision; }
};

inline constexpr int kFitDivisions = 10;

// Over the finite values of `values` (NaN gaps skipped); nothing finite fits
// the smallest window around 0.
ChannelFit FitChannel(std::span<const double> values);

#pragma once
// Pixel coordinates and cam values are rounded the same way everywhere: to the
// nearest integer, with an exact half going toward zero (2.5 -> 2, -2.5 -> -2).

#include <climits>
#include <cmath>

inline int RoundHalfToZero(double v) {
    if (!(v == v)) {
        return 0;  // NaN: a degenerate range upstream; keep callers in integer range
    }
    if (v >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    if (v <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    const double whole = std::trunc(v);
    int r = static_cast<int>(whole);
    const double rest = v - whole;
    if (rest > 0.5) {
        ++r;
    } else if (rest < -0.5) {
        --r;
    }
    return r;
}

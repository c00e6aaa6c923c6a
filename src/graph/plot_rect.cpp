#include "graph/plot_rect.h"

#include "base/rounding.h"

PlotRect ComputePlotRect(int width, int height, bool showAxes) {
    const double w = width;
    const double h = height;
    if (showAxes) {
        return {RoundHalfToZero(0.04 * w), RoundHalfToZero(0.05 * h), RoundHalfToZero(0.95 * w),
                RoundHalfToZero(0.92 * h)};
    }
    return {RoundHalfToZero(0.01 * w), RoundHalfToZero(0.01 * h), RoundHalfToZero(0.99 * w),
            RoundHalfToZero(0.99 * h)};
}

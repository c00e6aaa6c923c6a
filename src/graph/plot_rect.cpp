/*
 * Turns a widget size into the plot rectangle by fixed fractions, and finds a spot for the x axis
 * unit beside it.
 */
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

TextPlace XUnitPlace(const PlotRect& plot, int textWidth, int textHeight, int width, int height) {
    constexpr int kGap = 5;  // between the plot, the tick labels and the unit
    TextPlace below{plot.right - textWidth / 2, plot.bottom + textHeight + kGap};
    if (below.y + textHeight <= height) {
        // A unit centred on the plot's right edge could run past the widget, so it slides left
        // until its end meets the border.
        below.x = std::min(below.x, width - textWidth);
        return below;
    }
    return {plot.right - textWidth - kGap, plot.bottom - textHeight - kGap};
}

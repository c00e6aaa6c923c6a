#pragma once
// The plot rectangle of a graph in client pixels, edges included.

#include <algorithm>

struct PlotRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool Contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
    int ClampX(int x) const { return std::clamp(x, left, std::max(left, right)); }
    int ClampY(int y) const { return std::clamp(y, top, std::max(top, bottom)); }
    bool operator==(const PlotRect&) const = default;
};

// Margins of the push graphs: wide ones leave room for the axis labels.
PlotRect ComputePlotRect(int width, int height, bool showAxes);

struct TextPlace {
    int x = 0;
    int y = 0;
    bool operator==(const TextPlace&) const = default;
};

// Top left of the x axis unit (`textWidth` x `textHeight`): centred under the
// plot's right edge below the tick labels, or, where the widget is too small
// for that row, inside the plot's lower right corner, so it is never cut off.
TextPlace XUnitPlace(const PlotRect& plot, int textWidth, int textHeight, int width, int height);

#pragma once
// State and window arithmetic of the scrolling multi-line graph, free of any
// drawing: what is held, which x window is shown, how zoom and scrolling move it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/rounding.h"
#include "graph/graph_color.h"
#include "graph/plot_rect.h"
#include "graph/sample_ring.h"

inline constexpr std::size_t kMaxLinePoints = 100000;

struct PushGraphLine {
    std::uint32_t color = 0;  // 0x00BBGGRR
    std::int32_t lineId = 0;
    double homeMax = 0.0;
    double homeMin = 0.0;
    double viewMax = 0.0;
    double viewMin = 0.0;
    bool visible = true;
    SampleRing points{kMaxLinePoints};
};

// Half-open range [first, end) of point indexes worth drawing or reading out.
struct IndexWindow {
    std::size_t first = 0;
    std::size_t end = 0;
    bool empty() const { return first >= end; }
};

class PushGraphModel {
public:
    PushGraphModel() = default;
    PushGraphModel(const PushGraphModel&) = delete;
    PushGraphModel& operator=(const PushGraphModel&) = delete;
    virtual ~PushGraphModel() = default;

    // Lines are held by pointer so a PushGraphLine* from FindLine stays valid
    // while more lines are added.
    std::vector<std::unique_ptr<PushGraphLine>> lines;
    PlotRect plot;
    int xDivisions = 10;
    int yDivisions = 10;
    double homeXMin = 0.0;
    double homeXMax = 499.0;
    double viewXMin = 0.0;
    double viewXMax = 499.0;
    bool showAxes = false;
    int windowPoints = 1000;
    int xStep = 1;
    std::uint32_t backColor = MakeColorRef(64, 128, 128);
    std::uint32_t gridColor = MakeColorRef(255, 255, 255);
    bool interactionLocked = false;

    bool AddLine(std::int32_t lineId, std::uint32_t color);
    // The line added last wins when ids repeat.
    PushGraphLine* FindLine(std::int32_t lineId);
    const PushGraphLine* FindLine(std::int32_t lineId) const;
    // Appends a sample; past 100 000 the oldest sample goes. False for an unknown id.
    bool PushPoint(std::int32_t lineId, double value);

    void ClearPoints();
    void ScrollBack(int steps);
    void ScrollForward(int steps);
    void FollowLatest();
    // Number of multiples of xStep in [min(a, b), max(a, b)].
    int CountStepsBetween(double a, double b) const;

    // Ranges of every line back to home, and the x view to the home x window.
    void ResetView();
    // Applies a zoom box dragged from (x0, y0) to (x1, y1) in client pixels,
    // both already inside the plot rectangle.
    void ApplyZoomBox(int x0, int y0, int x1, int y1);

    std::size_t LargestPointCount() const;
    // Points whose x lies in the view, widened by 10 on each side.
    IndexWindow VisibleIndexes(const PushGraphLine& line) const;

    // Mappings between values and pixels of the current plot rectangle. The
    // pixel forms are rounded with RoundHalfToZero.
    double XToPixelF(double x) const {
        return plot.left + (x - viewXMin) * (plot.right - plot.left) / (viewXMax - viewXMin);
    }
    int XToPixel(double x) const { return RoundHalfToZero(XToPixelF(x)); }
    double YToPixelF(const PushGraphLine& line, double v) const {
        return plot.bottom -
               (v - line.viewMin) * (plot.bottom - plot.top) / (line.viewMax - line.viewMin);
    }
    int YToPixel(const PushGraphLine& line, double v) const {
        return RoundHalfToZero(YToPixelF(line, v));
    }
    double PixelToX(int px) const;
    double PixelToY(const PushGraphLine& line, int py) const;
    // x of the point with index i.
    double PointX(std::size_t i) const { return static_cast<double>(i + 1) * xStep; }

    // Whether the mappings can be used (no zero-width range).
    bool XRangeUsable() const;
    static bool YRangeUsable(const PushGraphLine& line);

    // The first index of the line's visible window whose x lies in the view and
    // whose pixel column is within `tolerance` pixels of px; -1 when none.
    long FindPointAtColumn(const PushGraphLine& line, int px, int tolerance) const;

    // Home and view x window ending at the newest point (or starting at 0 when
    // there are too few points for a window).
    void ShowNewestWindow();
};

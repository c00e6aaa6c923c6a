#pragma once
// Turns one line's visible samples into the pixel segments to draw, clipped to
// the plot rectangle. Long recordings are reduced to a few segments per pixel
// column that cover exactly the pixels the per-sample polyline would.

#include <vector>

#include "graph/plot_rect.h"
#include "graph/push_graph_model.h"

struct Segment {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    bool operator==(const Segment&) const = default;
};

struct PixelPoint {
    int x = 0;
    int y = 0;
};

enum class ClipResult {
    kSkip,      // nothing of the segment is drawn; the line goes on
    kDraw,      // `out` is drawn; the line goes on
    kDrawLast,  // `out` is drawn and the line ends at the right edge
    kStop,      // nothing drawn and the line ends
};

// Clips the segment a -> b (a being the earlier sample) to the plot rectangle:
// skipped when it ends left of the plot, cut at the left edge when it starts
// there, cut at the right edge (which ends the line) when it ends beyond it,
// and cut at the top and bottom edges. Cut points are computed in floating
// point on the segment's straight line, then rounded.
ClipResult ClipSegment(PixelPoint a, PixelPoint b, const PlotRect& plot, Segment& out);

// Per-sample drawing: one clipped segment per pair of consecutive samples.
void BuildLiteralSegments(const PushGraphModel& graph, const PushGraphLine& line,
                          std::vector<Segment>& out);
// Per-column drawing: for every pixel column the vertical extent of its samples
// and the join from the previous column's last sample to this column's first.
void BuildDecimatedSegments(const PushGraphModel& graph, const PushGraphLine& line,
                            std::vector<Segment>& out);
// Chooses per-column drawing when the visible samples outnumber the plot's
// columns about twice, per-sample drawing otherwise.
void BuildLineSegments(const PushGraphModel& graph, const PushGraphLine& line,
                       std::vector<Segment>& out);
bool UsesDecimation(const PushGraphModel& graph, const PushGraphLine& line);

#include "graph/line_segments.h"

#include <algorithm>

#include "math/rounding.h"

namespace {

struct PointF {
    double x;
    double y;
};

// Moves p along the line a -> b until its y equals edge.
PointF AtY(PointF a, PointF b, double edge) {
    return {a.x + (b.x - a.x) * (edge - a.y) / (b.y - a.y), edge};
}

PointF AtX(PointF a, PointF b, double edge) {
    return {edge, a.y + (b.y - a.y) * (edge - a.x) / (b.x - a.x)};
}

bool Drawable(const PushGraphModel& graph, const PushGraphLine& line) {
    return line.visible && !line.points.empty() && graph.XRangeUsable() &&
           PushGraphModel::YRangeUsable(line) && graph.xStep != 0;
}

PixelPoint Pixel(const PushGraphModel& graph, const PushGraphLine& line, std::size_t i) {
    return {graph.XToPixel(graph.PointX(i)), graph.YToPixel(line, line.points[i])};
}

}  // namespace

ClipResult ClipSegment(PixelPoint a, PixelPoint b, const PlotRect& plot, Segment& out) {
    if (b.x < plot.left) {
        return ClipResult::kSkip;
    }
    if (a.x > plot.right) {
        return ClipResult::kStop;
    }
    const PointF fa{static_cast<double>(a.x), static_cast<double>(a.y)};
    const PointF fb{static_cast<double>(b.x), static_cast<double>(b.y)};
    PointF p0 = fa;
    PointF p1 = fb;
    if (a.x < plot.left) {
        p0 = AtX(fa, fb, plot.left);
    }
    bool last = false;
    if (b.x > plot.right) {
        p1 = AtX(fa, fb, plot.right);
        last = true;
    }
    const double top = plot.top;
    const double bottom = plot.bottom;
    if ((p0.y < top && p1.y < top) || (p0.y > bottom && p1.y > bottom)) {
        return last ? ClipResult::kStop : ClipResult::kSkip;
    }
    if (p0.y < top) {
        p0 = AtY(fa, fb, top);
    } else if (p0.y > bottom) {
        p0 = AtY(fa, fb, bottom);
    }
    if (p1.y < top) {
        p1 = AtY(fa, fb, top);
    } else if (p1.y > bottom) {
        p1 = AtY(fa, fb, bottom);
    }
    out = {RoundHalfToZero(p0.x), RoundHalfToZero(p0.y), RoundHalfToZero(p1.x),
           RoundHalfToZero(p1.y)};
    return last ? ClipResult::kDrawLast : ClipResult::kDraw;
}

void BuildLiteralSegments(const PushGraphModel& graph, const PushGraphLine& line,
                          std::vector<Segment>& out) {
    out.clear();
    if (!Drawable(graph, line)) {
        return;
    }
    const IndexWindow w = graph.VisibleIndexes(line);
    if (w.empty()) {
        return;
    }
    PixelPoint prev = Pixel(graph, line, w.first);
    for (std::size_t i = w.first + 1; i < w.end; ++i) {
        const PixelPoint cur = Pixel(graph, line, i);
        Segment s;
        const ClipResult r = ClipSegment(prev, cur, graph.plot, s);
        if (r == ClipResult::kDraw || r == ClipResult::kDrawLast) {
            out.push_back(s);
        }
        if (r == ClipResult::kDrawLast || r == ClipResult::kStop) {
            return;
        }
        prev = cur;
    }
}

void BuildDecimatedSegments(const PushGraphModel& graph, const PushGraphLine& line,
                            std::vector<Segment>& out) {
    out.clear();
    if (!Drawable(graph, line)) {
        return;
    }
    const IndexWindow w = graph.VisibleIndexes(line);
    if (w.empty()) {
        return;
    }
    const PlotRect& plot = graph.plot;
    bool havePrev = false;
    PixelPoint prevLast;
    std::size_t i = w.first;
    PixelPoint p = Pixel(graph, line, i);
    while (i < w.end) {
        // A run of consecutive samples that land in the same pixel column. The
        // per-sample polyline inside it is a chain of vertical pieces, so its
        // pixels are exactly the column between the run's lowest and highest y.
        const int column = p.x;
        const PixelPoint runFirst = p;
        int minY = p.y;
        int maxY = p.y;
        PixelPoint runLast = p;
        std::size_t count = 1;
        ++i;
        while (i < w.end) {
            p = Pixel(graph, line, i);
            if (p.x != column) {
                break;
            }
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
            runLast = p;
            ++count;
            ++i;
        }
        if (havePrev) {
            Segment s;
            const ClipResult r = ClipSegment(prevLast, runFirst, plot, s);
            if (r == ClipResult::kDraw || r == ClipResult::kDrawLast) {
                out.push_back(s);
            }
            if (r == ClipResult::kDrawLast || r == ClipResult::kStop) {
                return;
            }
        }
        if (count >= 2) {
            if (column > plot.right) {
                return;
            }
            if (column >= plot.left) {
                const int lo = std::max(minY, plot.top);
                const int hi = std::min(maxY, plot.bottom);
                if (lo <= hi) {
                    out.push_back({column, lo, column, hi});
                }
            }
        }
        havePrev = true;
        prevLast = runLast;
    }
}

bool UsesDecimation(const PushGraphModel& graph, const PushGraphLine& line) {
    const IndexWindow w = graph.VisibleIndexes(line);
    const long long columns = static_cast<long long>(graph.plot.right) - graph.plot.left + 1;
    return !w.empty() && columns > 0 && static_cast<long long>(w.end - w.first) >= 2 * columns;
}

void BuildLineSegments(const PushGraphModel& graph, const PushGraphLine& line,
                       std::vector<Segment>& out) {
    if (UsesDecimation(graph, line)) {
        BuildDecimatedSegments(graph, line, out);
    } else {
        BuildLiteralSegments(graph, line, out);
    }
}

#include "graph/line_segments.h"

#include <algorithm>
#include <limits>

#include "base/rounding.h"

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

namespace {

// Whether pixel columns never decrease along the point indexes, which lets a
// column's run of samples be found by search instead of by mapping each one.
bool ColumnsAscend(const PushGraphModel& graph) {
    return graph.xStep > 0 && graph.viewXMax > graph.viewXMin &&
           graph.plot.right >= graph.plot.left;
}

// First index in (i, end) whose column differs from `column` (the column of
// sample i), or `end`. `hint` is the length of the previous run: evenly spaced
// samples give runs that differ by at most one, so the first probes usually
// land on the boundary.
std::size_t RunEnd(const PushGraphModel& graph, std::size_t i, std::size_t end, int column,
                   std::size_t hint) {
    std::size_t good = i;   // last index known to be in the column
    std::size_t bad = end;  // first index known to be past it
    auto probe = [&](std::size_t j) {
        if (j <= good || j >= bad) {
            return;
        }
        if (graph.XToPixel(graph.PointX(j)) == column) {
            good = j;
        } else {
            bad = j;
        }
    };
    if (hint >= 2) {
        probe(i + hint - 1);
        if (bad < end) {
            probe(i + hint - 2);
        } else {
            probe(i + hint);
        }
    }
    for (std::size_t step = 1; bad == end && good + step < end; step *= 2) {
        probe(good + step);
    }
    while (bad - good > 1) {
        probe(good + (bad - good) / 2);
    }
    return bad;
}

// Vertical pixel extent of the samples [from, to) of one column: the pixel
// mapping is monotonic, so the extreme values give the extreme pixels.
bool RunPixelExtent(const PushGraphModel& graph, const PushGraphLine& line, std::size_t from,
                    std::size_t to, int& minY, int& maxY) {
    const ValueExtent e = line.points.Extent(from, to);
    bool any = false;
    if (e.anyNumber) {
        const int a = graph.YToPixel(line, e.max);
        const int b = graph.YToPixel(line, e.min);
        minY = std::min(a, b);
        maxY = std::max(a, b);
        any = true;
    }
    if (e.anyNaN) {
        // A NaN sample maps to pixel 0, as the per-sample drawing maps it.
        const int nanY = graph.YToPixel(line, std::numeric_limits<double>::quiet_NaN());
        minY = any ? std::min(minY, nanY) : nanY;
        maxY = any ? std::max(maxY, nanY) : nanY;
        any = true;
    }
    return any;
}

// Per-column drawing for any mapping: maps every sample.
void BuildDecimatedByMapping(const PushGraphModel& graph, const PushGraphLine& line,
                             const IndexWindow& w, std::vector<Segment>& out) {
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

}  // namespace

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
    if (!ColumnsAscend(graph)) {
        BuildDecimatedByMapping(graph, line, w, out);
        return;
    }
    // The same runs, joins and cuts as the mapping form, but only the run
    // boundaries are mapped to columns and only the run's extreme values to
    // pixels, so a long recording costs a few mappings per column.
    const PlotRect& plot = graph.plot;
    bool havePrev = false;
    PixelPoint prevLast;
    std::size_t hint = 1;
    std::size_t i = w.first;
    while (i < w.end) {
        const int column = graph.XToPixel(graph.PointX(i));
        const std::size_t runEnd = RunEnd(graph, i, w.end, column, hint);
        hint = runEnd - i;
        const PixelPoint runFirst{column, graph.YToPixel(line, line.points[i])};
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
        if (runEnd - i >= 2) {
            if (column > plot.right) {
                return;
            }
            int minY = 0;
            int maxY = 0;
            if (column >= plot.left && RunPixelExtent(graph, line, i, runEnd, minY, maxY)) {
                const int lo = std::max(minY, plot.top);
                const int hi = std::min(maxY, plot.bottom);
                if (lo <= hi) {
                    out.push_back({column, lo, column, hi});
                }
            }
        }
        havePrev = true;
        prevLast = {column, graph.YToPixel(line, line.points[runEnd - 1])};
        i = runEnd;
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

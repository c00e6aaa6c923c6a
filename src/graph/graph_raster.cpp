/*
 * Draws a push graph into an RGB buffer and encodes a recording as PNG. RenderRecordingPng copies
 * the recording into a temporary model, which RasterizePushGraph then paints from back to front:
 * background, frame, grid, lines. The plot rectangle is stored in the model before any line is
 * built, because the segment builder reads it from there.
 */
#include "graph/graph_raster.h"

#include <algorithm>
#include <cstdlib>

#include "base/png_encoder.h"
#include "base/rounding.h"
#include "graph/line_segments.h"

namespace {

// Refers to the image without owning it, so the image must outlive the canvas and have its buffer
// sized beforehand.
struct Canvas {
    RgbImage& img;
    void Set(int x, int y, std::uint32_t color) {
        // Pixels outside the image are dropped, so Line may be given ends beyond the edges.
        if (x < 0 || y < 0 || x >= img.width || y >= img.height) {
            return;
        }
        // The operands are widened before multiplying so that a large image cannot overflow int.
        // At width 100, pixel (5, 2) starts at byte (200 + 5) * 3 = 615.
        auto* p = &img.rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width) +
                            static_cast<std::size_t>(x)) *
                           3];
        p[0] = static_cast<std::uint8_t>(ColorRed(color));
        p[1] = static_cast<std::uint8_t>(ColorGreen(color));
        p[2] = static_cast<std::uint8_t>(ColorBlue(color));
    }
    // Bresenham, both ends drawn; `dotted` sets every second pixel.
    void Line(int x0, int y0, int x1, int y1, std::uint32_t color, bool dotted = false) {
        const int dx = std::abs(x1 - x0);
        // dy is kept negative so that one error term serves both axes. From (0, 0) to (4, 2), err
        // starts at 4 - 2 = 2 and the pixels are (0,0), (1,1), (2,1), (3,2), (4,2).
        const int dy = -std::abs(y1 - y0);
        const int sx = x0 < x1 ? 1 : -1;
        const int sy = y0 < y1 ? 1 : -1;
        int err = dx + dy;
        for (int n = 0;; ++n) {
            if (!dotted || n % 2 == 0) {
                Set(x0, y0, color);
            }
            if (x0 == x1 && y0 == y1) {
                return;
            }
            // Taken once before either step, so both tests judge the same error; when both pass,
            // the move is diagonal.
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y0 += sy;
            }
        }
    }
};

}  // namespace

RgbImage RasterizePushGraph(PushGraphModel& graph, int width, int height) {
    RgbImage img;
    // A zero or negative size becomes 1, so the buffer holds at least one pixel.
    img.width = std::max(1, width);
    img.height = std::max(1, height);
    img.rgb.resize(static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height) * 3);
    Canvas c{img};
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            c.Set(x, y, graph.backColor);
        }
    }
    graph.plot = ComputePlotRect(img.width, img.height, graph.showAxes);
    const PlotRect& p = graph.plot;
    c.Line(p.left, p.top, p.right, p.top, graph.gridColor);
    c.Line(p.left, p.bottom, p.right, p.bottom, graph.gridColor);
    c.Line(p.left, p.top, p.left, p.bottom, graph.gridColor);
    c.Line(p.right, p.top, p.right, p.bottom, graph.gridColor);
    if (graph.xDivisions > 0) {
        const double dx = double(p.right - p.left) / graph.xDivisions;
        // Only inner divisions are drawn, since the frame already covers the two ends. From left
        // 10 to right 110, four divisions put lines at 35, 60 and 85.
        for (int a = 1; a < graph.xDivisions; ++a) {
            const int x = RoundHalfToZero(p.left + dx * a);
            c.Line(x, p.top, x, p.bottom, graph.gridColor, true);
        }
    }
    if (graph.yDivisions > 0) {
        const double dy = double(p.bottom - p.top) / graph.yDivisions;
        for (int b = 1; b < graph.yDivisions; ++b) {
            const int y = RoundHalfToZero(p.top + dy * b);
            c.Line(p.left, y, p.right, y, graph.gridColor, true);
        }
    }
    // Without a usable x range no sample can be placed, so the picture ends with the background,
    // frame and grid.
    if (!graph.XRangeUsable()) {
        return img;
    }
    // Shared by all lines to reuse its storage; both segment builders clear it before filling it.
    // Later lines paint over earlier ones.
    std::vector<Segment> segments;
    for (const auto& owned : graph.lines) {
        const PushGraphLine& line = *owned;
        if (!line.visible || line.points.empty() || !PushGraphModel::YRangeUsable(line)) {
            continue;
        }
        BuildLineSegments(graph, line, segments);
        for (const Segment& s : segments) {
            c.Line(s.x0, s.y0, s.x1, s.y1, line.color);
        }
    }
    return img;
}

std::vector<std::uint8_t> RenderRecordingPng(const WaveformFile& file, int width, int height) {
    PushGraphModel graph;
    // The waveform page's look: grid and colours of its graph, axes shown.
    graph.showAxes = true;
    graph.xStep = file.xStep;
    graph.windowPoints = file.windowPoints;
    graph.homeXMin = file.homeXMin;
    graph.homeXMax = file.homeXMax;
    graph.viewXMin = file.viewXMin;
    graph.viewXMax = file.viewXMax;
    for (const auto& rec : file.lines) {
        graph.AddLine(rec.lineId, static_cast<std::uint32_t>(rec.color));
        // The ranges and points are filled in through the id, so the line has to be added first.
        PushGraphLine* line = graph.FindLine(rec.lineId);
        line->homeMax = rec.homeMax;
        line->homeMin = rec.homeMin;
        line->viewMax = rec.viewMax;
        line->viewMin = rec.viewMin;
        line->visible = rec.visible;
        for (const double v : rec.points) {
            line->points.push_back(v);
        }
    }
    const RgbImage img = RasterizePushGraph(graph, width, height);
    // The image's own size is passed on, as it may have been raised to 1 and must match the
    // buffer.
    return EncodePngRgb(img.rgb, img.width, img.height);
}

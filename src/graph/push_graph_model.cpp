/*
 * Keeps the samples of each line and decides which stretch of x is shown. Scrolling moves the home
 * window and copies it to the view, zooming narrows the view alone, and ResetView copies home
 * back. Samples carry no x of their own: index i stands at (i + 1) * xStep, which ties the
 * windows, the visible index range and the search under the pointer together. New samples do not
 * move the window; a caller does that through ShowNewestWindow or FollowLatest.
 */
#include "graph/push_graph_model.h"

#include <algorithm>
#include <cmath>

#include "base/rounding.h"

// Home and view ranges start at 0..0, which YRangeUsable rejects until the caller sets them.
bool PushGraphModel::AddLine(std::int32_t lineId, std::uint32_t color) {
    auto line = std::make_unique<PushGraphLine>();
    line->lineId = lineId;
    line->color = color;
    lines.push_back(std::move(line));
    return true;
}

PushGraphLine* PushGraphModel::FindLine(std::int32_t lineId) {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if ((*it)->lineId == lineId) {
            return it->get();
        }
    }
    return nullptr;
}

const PushGraphLine* PushGraphModel::FindLine(std::int32_t lineId) const {
    return const_cast<PushGraphModel*>(this)->FindLine(lineId);
}

bool PushGraphModel::PushPoint(std::int32_t lineId, double value) {
    PushGraphLine* line = FindLine(lineId);
    if (line == nullptr) {
        return false;
    }
    line->points.push_back(value);
    return true;
}

void PushGraphModel::ClearPoints() {
    for (auto& line : lines) {
        line->points.clear();
    }
    homeXMin = 0.0;
    homeXMax = static_cast<double>(xStep) * windowPoints;
    viewXMin = homeXMin;
    viewXMax = homeXMax;
}

void PushGraphModel::ScrollBack(int steps) {
    const double d = static_cast<double>(steps) * xStep;
    homeXMin -= d;
    homeXMax -= d;
    // With a window of 1000, 300..1300 moved back by 500 would be -200..800 and becomes 0..1000,
    // so the width is kept.
    if (homeXMin < 0.0) {
        homeXMin = 0.0;
        homeXMax = static_cast<double>(xStep) * windowPoints;
    }
    viewXMin = homeXMin;
    viewXMax = homeXMax;
}

void PushGraphModel::ScrollForward(int steps) {
    const double m = static_cast<double>(LargestPointCount());
    const double d = static_cast<double>(steps) * xStep;
    homeXMin += d;
    homeXMax += d;
    if (homeXMax > m * xStep) {
        // Stops at the newest point: 1500 points at step 1 and a window of 1000 end at 500..1500.
        // With fewer points than a window the start turns negative and the next test resets it to
        // 0.
        homeXMin = (m - windowPoints) * xStep;
        homeXMax = m * xStep;
    }
    if (homeXMin < 0.0) {
        homeXMin = 0.0;
        homeXMax = static_cast<double>(xStep) * windowPoints;
    }
    viewXMin = homeXMin;
    viewXMax = homeXMax;
}

void PushGraphModel::FollowLatest() {
    for (auto& line : lines) {
        line->viewMax = line->homeMax;
        line->viewMin = line->homeMin;
    }
    ShowNewestWindow();
}

void PushGraphModel::ShowNewestWindow() {
    const double m = static_cast<double>(LargestPointCount());
    const double start = (m - windowPoints) * xStep;
    if (start < 0.0) {
        homeXMin = 0.0;
        homeXMax = static_cast<double>(windowPoints) * xStep;
    } else {
        homeXMin = start;
        homeXMax = m * xStep;
    }
    viewXMin = homeXMin;
    viewXMax = homeXMax;
}

int PushGraphModel::CountStepsBetween(double a, double b) const {
    if (xStep <= 0 || !std::isfinite(a) || !std::isfinite(b)) {
        return 0;
    }
    const double lo = std::min(a, b);
    const double hi = std::max(a, b);
    // For a step of 5, 12..31 gives first 3 and last 6, so four multiples: 15, 20, 25, 30.
    const double first = std::ceil(lo / xStep);
    const double last = std::floor(hi / xStep);
    const double count = last - first + 1.0;
    if (count <= 0.0) {
        return 0;
    }
    // Limited before the cast, since converting a double beyond int range is undefined.
    return count >= 2147483647.0 ? 2147483647 : static_cast<int>(count);
}

void PushGraphModel::ResetView() {
    for (auto& line : lines) {
        line->viewMax = line->homeMax;
        line->viewMin = line->homeMin;
    }
    viewXMin = homeXMin;
    viewXMax = homeXMax;
}

void PushGraphModel::ApplyZoomBox(int x0, int y0, int x1, int y1) {
    for (auto& line : lines) {
        if (!YRangeUsable(*line)) {
            continue;
        }
        const double ya = PixelToY(*line, y0);
        const double yb = PixelToY(*line, y1);
        // Height and width are judged apart, so a wide flat box zooms x only.
        if (std::fabs(ya - yb) > 1.0) {
            line->viewMax = std::max(ya, yb);
            line->viewMin = std::min(ya, yb);
        }
    }
    if (!XRangeUsable() || xStep == 0) {
        return;
    }
    // Both ends are read before the view is written, because PixelToX depends on it.
    const double xa = PixelToX(x0);
    const double xb = PixelToX(x1);
    if (std::fabs(xa - xb) / xStep > 5.0) {
        viewXMax = std::max(xa, xb);
        viewXMin = std::min(xa, xb);
    }
}

std::size_t PushGraphModel::LargestPointCount() const {
    std::size_t m = 0;
    for (const auto& line : lines) {
        m = std::max(m, line->points.size());
    }
    return m;
}

IndexWindow PushGraphModel::VisibleIndexes(const PushGraphLine& line) const {
    if (xStep == 0) {
        return {};
    }
    const long long count = static_cast<long long>(line.points.size());
    // The margin of 10 covers index i lying at x (i + 1) * xStep: a view of 100..200 at step 1
    // gives 90..210.
    long long first = static_cast<long long>(RoundHalfToZero(viewXMin / xStep)) - 10;
    long long end = static_cast<long long>(RoundHalfToZero(viewXMax / xStep)) + 10;
    first = std::max(first, 0LL);
    end = std::min(end, count);
    if (first >= count || end <= first) {
        return {};
    }
    return {static_cast<std::size_t>(first), static_cast<std::size_t>(end)};
}

// Only equal or non-finite ends are refused; a reversed range passes, which FindPointAtColumn
// allows for.
bool PushGraphModel::XRangeUsable() const {
    return std::isfinite(viewXMin) && std::isfinite(viewXMax) && viewXMax != viewXMin;
}

bool PushGraphModel::YRangeUsable(const PushGraphLine& line) {
    return std::isfinite(line.viewMin) && std::isfinite(line.viewMax) &&
           line.viewMax != line.viewMin;
}

double PushGraphModel::PixelToX(int px) const {
    return viewXMin + (px - plot.left) * (viewXMax - viewXMin) / (plot.right - plot.left);
}

// Inverse of YToPixelF: plot.top gives viewMax, plot.bottom viewMin. The plot must have a height,
// or this divides by zero.
double PushGraphModel::PixelToY(const PushGraphLine& line, int py) const {
    return line.viewMax -
           (line.viewMax - line.viewMin) * (py - plot.top) / (plot.bottom - plot.top);
}

long PushGraphModel::FindPointAtColumn(const PushGraphLine& line, int px, int tolerance) const {
    if (!XRangeUsable()) {
        return -1;
    }
    const IndexWindow w = VisibleIndexes(line);
    if (w.empty()) {
        return -1;
    }
    auto matches = [&](std::size_t j) {
        const double x = PointX(j);
        if (x < viewXMin || x > viewXMax) {
            return false;
        }
        const int col = XToPixel(x);
        return col >= px - tolerance && col <= px + tolerance;
    };
    // The binary search needs columns that rise with the index; any other setup is scanned point
    // by point.
    const bool ascending = xStep > 0 && viewXMax > viewXMin && plot.right >= plot.left;
    if (!ascending) {
        for (std::size_t j = w.first; j < w.end; ++j) {
            if (matches(j)) {
                return static_cast<long>(j);
            }
        }
        return -1;
    }
    // Columns never decrease with the index here, so the first match is the
    // first index at or past both the view start and the leftmost column.
    std::size_t lo = w.first;
    std::size_t hi = w.end;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        const double x = PointX(mid);
        if (x >= viewXMin && XToPixel(x) >= px - tolerance) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    // The first column far enough right may already be too far. With points at columns 50, 55 and
    // 60, px 52 and tolerance 0 land on 55, so the result is -1.
    if (lo < w.end && matches(lo)) {
        return static_cast<long>(lo);
    }
    return -1;
}

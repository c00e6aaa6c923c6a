/*
 * Creates, resizes and edits the cam table, and evaluates a spline the caller has already built. A
 * table of N areas holds N + 1 points whose angles come from their index, so a cell edit changes
 * only the position. Editing the table does not touch the spline.
 */
#include "drive/cam/cam_table.h"

#include "config/read_cfg_file.h"

namespace {

// Computed from the whole revolution each time, so the last point lands on
// exactly 360 degrees whatever N is.
double AreaAngle(int i, int areas) {
    return 360.0 * i / areas;
}

}  // namespace

bool CamAreaCountValid(int areas) {
    return areas >= kCamMinAreas && areas <= kCamMaxAreas;
}

CamPoints InitialCamPoints(int areas) {
    CamPoints points;
    points.reserve(static_cast<std::size_t>(areas) + 1);
    for (int i = 0; i <= areas; ++i) {
        points.push_back({AreaAngle(i, areas), static_cast<double>(i + 1)});
    }
    return points;
}

void ResizeCamPoints(CamPoints& points, int areas) {
    // An empty table counts as -1 areas, so it passes the test below and is filled from position
    // 1. Fewer than one area is refused, which also keeps AreaAngle from dividing by zero.
    const int current = static_cast<int>(points.size()) - 1;
    if (current == areas || areas < 1) {
        return;
    }
    if (current > areas) {
        points.resize(static_cast<std::size_t>(areas) + 1);
    }
    // Going from 5 to 6 areas moves the old points from 72 to 60 degree steps and appends one at
    // 360.
    for (int i = 0; i <= areas; ++i) {
        const double x = AreaAngle(i, areas);
        if (i < static_cast<int>(points.size())) {
            points[static_cast<std::size_t>(i)].x = x;
        } else {
            // back() is the point added in the previous pass, so after a last position of 6 come
            // 7, 8 and so on.
            const double y = points.empty() ? 1.0 : points.back().y + 1.0;
            points.push_back({x, y});
        }
    }
}

bool StoreCamCell(CamPoints& points, int column, const std::u16string& text) {
    if (column < 1 || column > static_cast<int>(points.size())) {
        return false;
    }
    points[static_cast<std::size_t>(column - 1)].y = CfgToInt(text);
    return true;
}

double CamValueAt(const CCubicSplineInterpolation& spline, double angle) {
    // This zero is what the caller gets when Interpolate leaves y alone.
    double y = 0.0;
    spline.Interpolate(angle, y);
    return y;
}

std::vector<FunSamplePt> SampleCamCurve(const CCubicSplineInterpolation& spline) {
    std::vector<FunSamplePt> samples;
    samples.reserve(kCamCurveSamples);
    for (int a = 0; a < kCamCurveSamples; ++a) {
        samples.push_back({static_cast<double>(a), CamValueAt(spline, a)});
    }
    return samples;
}

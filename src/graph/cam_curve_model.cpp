/*
 * Holds the sampled cam curves and converts between angles, values and pixels. SetCurve fills both
 * curves and their value ranges, while Layout derives the plot rectangle from the client size. The
 * mapping functions combine the two, so their pixels are current only after both have run.
 * MarkerPoint interpolates in curve units first and maps the result afterwards.
 */
#include "graph/cam_curve_model.h"

#include <algorithm>
#include <cmath>

#include "base/rounding.h"

// SetCurve appends, so this has to run before a curve is replaced rather than extended. The
// display flags, colours and cursor angle are kept.
void CamCurveModel::ClearCurves() {
    positionCurve.clear();
    speedCurve.clear();
    positionMax = 100.0;
    positionMin = 0.0;
    speedMax = 100.0;
    speedMin = 0.0;
}

void CamCurveModel::SetCurve(std::span<const FunSamplePt> samples) {
    for (std::size_t i = 0; i < samples.size(); ++i) {
        positionCurve.push_back(samples[i]);
        if (i > 0) {
            // The difference is per sample and is not divided by the angle step: positions 0, 3, 7
            // give 3 and 4, and the insert below makes that 3, 3, 4.
            speedCurve.push_back({samples[i].x, samples[i].y - samples[i - 1].y});
        }
    }
    if (!speedCurve.empty() && !positionCurve.empty()) {
        // Both curves start at the same angle and hold as many points.
        speedCurve.insert(speedCurve.begin(), {positionCurve.front().x, speedCurve.front().y});
    }
    double sMin = 10000.0;
    // The search starts from the speedMax already held, so the upper bound never falls below it;
    // after ClearCurves it is at least 100.
    double sMax = std::max(-10000.0, speedMax);
    for (const FunSamplePt& p : speedCurve) {
        sMin = std::min(sMin, p.y);
        sMax = std::max(sMax, p.y);
    }
    speedMin = sMin;
    speedMax = sMax;
    if (!positionCurve.empty()) {
        double pMax = -10000.0;
        double pMin = 10000.0;
        for (const FunSamplePt& p : positionCurve) {
            pMax = std::max(pMax, p.y);
            pMin = std::min(pMin, p.y);
        }
        positionMax = pMax;
        positionMin = pMin;
    }
}

void CamCurveModel::SetCurve(const std::list<FunSamplePt>& samples) {
    const std::vector<FunSamplePt> copy(samples.begin(), samples.end());
    SetCurve(std::span<const FunSamplePt>(copy));
}

void CamCurveModel::Layout(int width, int height) {
    const double w = width;
    const double h = height;
    // The casts drop fractions. A 1000 x 500 area gives left 50, right 800, top 40, bottom 440,
    // columnStep 62.5 and rowStep 100.
    plot.left = static_cast<int>(0.0 + 0.05 * w);
    plot.right = static_cast<int>(w - 0.2 * w);
    plot.top = static_cast<int>(0.0 + 0.08 * h);
    plot.bottom = static_cast<int>(h - 0.12 * h);
    columnStep = (plot.right - plot.left) / 12.0;
    rowStep = (plot.bottom - plot.top) * 0.25;
}

CamPixel CamCurveModel::Map(double angle, double value, double lo, double hi) const {
    const int px = RoundHalfToZero((plot.right - plot.left) * angle / 360.0 + plot.left);
    if (!(hi != lo)) {
        // A flat curve has no height to scale into; it runs through the middle.
        return {px, RoundHalfToZero((plot.top + plot.bottom) / 2.0)};
    }
    // Pixel y grows downwards, hence the subtraction: lo lands on the bottom edge and hi on the
    // top. With the plot from 40 to 440 and a range of 0 to 100, the value 25 maps to 340.
    const int py =
        RoundHalfToZero(plot.bottom - (plot.bottom - plot.top) * (value - lo) / (hi - lo));
    return {px, py};
}

CamPixel CamCurveModel::MapPosition(double angle, double value) const {
    return Map(angle, value, positionMin, positionMax);
}

CamPixel CamCurveModel::MapSpeed(double angle, double value) const {
    return Map(angle, value, speedMin, speedMax);
}

bool CamCurveModel::MarkerPoint(bool speed, double angle, CamPixel& out) const {
    const std::vector<FunSamplePt>& curve = speed ? speedCurve : positionCurve;
    if (curve.empty()) {
        return false;
    }
    // A NaN angle passes this test, matches no segment below and ends at the last sample.
    if (angle < 0.0 || angle > 360.0) {
        out = {-1000, -1000};
        return true;
    }
    auto map = [&](double a, double v) { return speed ? MapSpeed(a, v) : MapPosition(a, v); };
    for (std::size_t i = 0; i + 1 < curve.size(); ++i) {
        const FunSamplePt& p = curve[i];
        const FunSamplePt& q = curve[i + 1];
        if (p.x <= angle && angle <= q.x) {
            // Two samples at one angle would divide by zero, so the first one's value is taken.
            // Between (90, 10) and (100, 20), angle 95 gives 15.
            const double v = q.x == p.x ? p.y : p.y + (q.y - p.y) * (angle - p.x) / (q.x - p.x);
            out = map(angle, v);
            return true;
        }
    }
    out = map(curve.back().x, curve.back().y);
    return true;
}

// Inverse of the horizontal part of Map, without clamping: a column left of the plot gives a
// negative angle and one right of it more than 360, which MarkerPoint treats as off the
// revolution.
double CamCurveModel::AngleAtColumn(int mx) const {
    if (plot.right == plot.left) {
        return 0.0;
    }
    return (mx - plot.left) * 360.0 / (plot.right - plot.left);
}

int CamCurveModel::AngleLabelX(int i, int cx) const {
    // The last term slides the label from centred on its grid line at i = 0 to ending at the
    // plot's right edge at i = 12. With cx = 24 the shift grows from 12 to 24 pixels.
    return static_cast<int>(i * columnStep + plot.left - cx / 2 - (cx * i) / 24);
}

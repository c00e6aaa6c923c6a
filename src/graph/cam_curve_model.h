#pragma once
// State and arithmetic of the cam curve graph: slave position and its change per
// sample over one master revolution (0 to 360 degrees).

#include <cstdint>
#include <list>
#include <span>
#include <vector>

#include "graph/graph_color.h"
#include "graph/plot_rect.h"
#include "math/cubic_spline.h"

struct CamPixel {
    int x = 0;
    int y = 0;
    bool operator==(const CamPixel&) const = default;
};

class CamCurveModel {
public:
    bool hasCurve = false;
    bool showPosition = false;
    bool showSpeed = false;
    bool markerShown = false;
    std::vector<FunSamplePt> positionCurve;
    std::vector<FunSamplePt> speedCurve;
    std::uint32_t positionColor = MakeColorRef(255, 0, 0);
    std::uint32_t speedColor = MakeColorRef(128, 0, 128);
    std::uint32_t axisTextColor = MakeColorRef(0, 0, 0);
    std::uint32_t backgroundColor = MakeColorRef(0, 0, 0);
    std::uint32_t gridColor = MakeColorRef(128, 128, 128);
    double cursorAngle = -100.0;
    double positionMax = 100.0;
    double positionMin = 0.0;
    double speedMax = 100.0;
    double speedMin = 0.0;
    PlotRect plot;
    double columnStep = 0.0;
    double rowStep = 0.0;

    void ClearCurves();
    // Appends the position curve and the speed curve derived from it.
    void SetCurve(std::span<const FunSamplePt> samples);
    void SetCurve(const std::list<FunSamplePt>& samples);

    // Plot rectangle and grid steps of a client area of width x height.
    void Layout(int width, int height);

    // Pixel of (angle, value) on the position or the speed curve.
    CamPixel MapPosition(double angle, double value) const;
    CamPixel MapSpeed(double angle, double value) const;
    // The marker's point on a curve at the cursor angle: linear between the
    // samples around it; (-1000, -1000) off the revolution; the last sample when
    // no segment holds the angle. False for an empty curve.
    bool MarkerPoint(bool speed, double angle, CamPixel& out) const;

    // Angle under a client column, by the plot's width.
    double AngleAtColumn(int mx) const;

    // Left edge of angle label i (0..12) that is cx pixels wide.
    int AngleLabelX(int i, int cx) const;

private:
    CamPixel Map(double angle, double value, double lo, double hi) const;
};

#pragma once
// The cam table: one slave position (PUU) per master angle (degrees) over one
// master revolution, and the curve sampled from its spline. No widgets here, so
// the page and kelvaractl treat the table the same way.

#include <string>
#include <vector>

#include "math/cubic_spline.h"

inline constexpr int kCamDefaultAreas = 5;
inline constexpr int kCamMinAreas = 5;
inline constexpr int kCamMaxAreas = 720;
inline constexpr int kCamCurveSamples = 361;  // one per degree, 0..360 inclusive

using CamPoints = std::vector<FunSamplePt>;

bool CamAreaCountValid(int areas);

// N + 1 points evenly over 0..360 degrees with positions 1, 2, ..., N + 1.
CamPoints InitialCamPoints(int areas = kCamDefaultAreas);

// Spreads the table over a new number of areas: existing points keep their
// positions, added points continue one above the last position, surplus points
// at the end are dropped. The same count leaves the table untouched.
void ResizeCamPoints(CamPoints& points, int areas);

// Stores an edited grid cell: column 1 is the first point. The text is taken
// as its leading integer (12.7 gives 12, no digits give 0). False when the
// column has no point.
bool StoreCamCell(CamPoints& points, int column, const std::u16string& text);

// The curve's value at an angle, 0 while the spline is not valid.
double CamValueAt(const CCubicSplineInterpolation& spline, double angle);

// The curve at 0, 1, ..., 360 degrees, as the graph shows it.
std::vector<FunSamplePt> SampleCamCurve(const CCubicSplineInterpolation& spline);

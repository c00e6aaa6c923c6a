#pragma once
// Texts the cam page shows: the grid cells, the master speed, the cursor
// readouts and the speed unit.

#include <string>

#include "math/cubic_spline.h"

std::u16string CamIndexText(int index);           // "%d"
std::u16string CamAngleText(double angle);        // "%.2f"
std::u16string CamPositionText(double position);  // "%.0f"

// Master speed in units per second: rate (pulse/s) / master pulses (pulse per
// unit). Above 0.00001 in magnitude: five decimals without trailing zeros
// (0.001, 100); smaller: the first significant digit, truncated, with its
// power of ten (2E-6); zero and non-finite ratios: empty.
std::u16string MasterSpeedText(double rate, double masterPulses);

// The cursor information fields for a cursor at `angle` and the angle one
// pixel to its right: position and its change per pixel, in PUU and in units.
struct CamCursorTexts {
    std::u16string angle;          // "%f"
    std::u16string position;       // "%f" PUU
    std::u16string positionUnits;  // "%.3f" units
    std::u16string speed;          // "%f" PUU
    std::u16string speedUnits;     // "%.4f" units
};
CamCursorTexts CamCursorReadout(const CCubicSplineInterpolation& spline, double angle,
                                double nextAngle, double slavePulses);

// The label after the master speed: the unit followed by "/s".
std::u16string CamSpeedUnitText(const std::u16string& unit);

// A field of the page as a number: the whole text (blanks around it allowed)
// must be one finite decimal number.
bool ParseCamNumber(const std::u16string& text, double& value);

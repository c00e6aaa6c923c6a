// Cam tables come from any file the user names on the command line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "drive/cam/cam_block.h"
#include "drive/cam/cam_csv.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CamPoints points;
    std::string error;
    if (!ParseCamCsv(text, points, error)) {
        return 0;
    }
    // An accepted table is one the page could hold, and it survives being
    // written out and read in again unchanged.
    if (!CamAreaCountValid(static_cast<int>(points.size()) - 1) || points.front().x != 0.0 ||
        points.back().x != 360.0) {
        __builtin_trap();
    }
    CamPoints again;
    if (!ParseCamCsv(CamCsvText(points), again, error) || again.size() != points.size()) {
        __builtin_trap();
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (again[i].x != points[i].x || again[i].y != points[i].y) {
            __builtin_trap();
        }
    }
    // What the drive would get from it.
    CCubicSplineInterpolation spline;
    spline.Build(points);
    const CamBlockValues values = MakeCamBlockValues(100000.0, 100000.0, spline);
    if (FirstUnfitCamValue(values) < 0) {
        const CamBlockWords words = EncodeCamBlock(values);
        static_cast<void>(DecodeCamBlock(words));
    }
    return 0;
}

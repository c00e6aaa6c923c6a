/*
 * Turns cam numbers into display text and typed text back into numbers. Speeds too small for five
 * decimals get a one-digit exponent form, and the cursor readout takes its speed from two points
 * on the curve. Parsing accepts only a complete, finite decimal number.
 */
#include "drive/cam/cam_texts.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/text_util.h"
#include "drive/cam/cam_table.h"

std::u16string CamIndexText(int index) {
    return FormatU16("%d", index);
}

std::u16string CamAngleText(double angle) {
    return FormatU16("%.2f", angle);
}

std::u16string CamPositionText(double position) {
    return FormatU16("%.0f", position);
}

namespace {

constexpr double kSmallSpeed = 0.00001;

// Gives the first significant digit, cut and not rounded, with its exponent. For 0.00000347 that
// digit stands at index 7, and taking off the leading "0." and counting decimals from one gives
// 3E-6.
std::u16string TinySpeedText(double magnitude) {
    // Up to 400 decimals reach the first digit of every double below 1e-5.
    std::vector<char> buffer(512);
    std::snprintf(buffer.data(), buffer.size(), "%.400f", magnitude);
    const std::string digits(buffer.data());
    const std::size_t p = digits.find_first_not_of('0', 2);
    // Only a magnitude of zero has no other digit, so a rate of 0 shows as empty text.
    if (p == std::string::npos) {
        return {};
    }
    return FormatU16("%cE-%d", digits[p], static_cast<int>(p) - 1);
}

}  // namespace

std::u16string MasterSpeedText(double rate, double masterPulses) {
    const double r = rate / masterPulses;
    // Zero master pulses make the quotient infinite or NaN, which also shows as empty text.
    if (!std::isfinite(r)) {
        return {};
    }
    // The comparison is strict, so a speed of exactly 0.00001 takes the other path and reads 1E-5.
    if (std::fabs(r) > kSmallSpeed) {
        std::string text = U16ToUtf8(FormatU16("%.5f", r));
        // Five decimals guarantee a point, so the trimming stops there at the latest: 2.50000
        // becomes 2.5, and 100.00000 becomes 100 with its own zeros kept.
        while (!text.empty() && text.back() == '0') {
            text.pop_back();
        }
        if (!text.empty() && text.back() == '.') {
            text.pop_back();
        }
        return Utf8ToU16(text);
    }
    // A tiny negative speed keeps its sign in front of the digit.
    const std::u16string tiny = TinySpeedText(std::fabs(r));
    return r < 0 && !tiny.empty() ? u"-" + tiny : tiny;
}

CamCursorTexts CamCursorReadout(const CCubicSplineInterpolation& spline, double angle,
                                double nextAngle, double slavePulses) {
    const double p = CamValueAt(spline, angle);
    // The speed is the plain difference between the two positions, not divided by the angle step,
    // so its scale depends on how far apart the caller sets the angles.
    const double v = CamValueAt(spline, nextAngle) - p;
    CamCursorTexts texts;
    texts.angle = FormatU16("%f", angle);
    texts.position = FormatU16("%f", p);
    texts.positionUnits = FormatU16("%.3f", p / slavePulses);
    texts.speed = FormatU16("%f", v);
    texts.speedUnits = FormatU16("%.4f", v / slavePulses);
    return texts;
}

std::u16string CamSpeedUnitText(const std::u16string& unit) {
    return unit + u"/s";
}

bool ParseCamNumber(const std::u16string& text, double& value) {
    const std::string s = U16ToUtf8(text);
    const std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return false;
    }
    const std::size_t last = s.find_last_not_of(" \t");
    const std::string body = s.substr(first, last - first + 1);
    // Only plain decimal notation: no hexadecimal, no "inf" or "nan".
    if (body.find_first_not_of("0123456789+-.eE") != std::string::npos) {
        return false;
    }
    // from_chars takes no leading '+' and ignores the locale.
    const std::size_t at = body[0] == '+' ? 1 : 0;
    // With the plus skipped, "+-5" would otherwise be read as -5.
    if (at == 1 && body.size() > 1 && body[1] == '-') {
        return false;
    }
    double v = 0.0;
    const auto [end, ec] = std::from_chars(body.data() + at, body.data() + body.size(), v);
    // The end test refuses text that is a number only at its start, such as "1.2.3"; a lone "+" or
    // an exponent too large for a double fails through ec.
    if (ec != std::errc() || end != body.data() + body.size() || !std::isfinite(v)) {
        return false;
    }
    // Written only after every check, so a refused text leaves the caller's value as it was.
    value = v;
    return true;
}

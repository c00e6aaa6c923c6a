/*
 * Turns a configured state row and the polled image into the text of its value column.
 * StateValueText takes the raw number from StateRawValue, multiplies it by the row's scale and has
 * FormatStateNumber trim the result. CatchUpStateCopy works apart from that path: it compares the
 * image with a second copy and tells the caller when the two differ.
 */
#include "drive/status/status_values.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/text_util.h"

std::u16string FormatStateNumber(double value) {
    // The largest double needs 309 digits, a sign, a dot and six decimals, 317 characters, so
    // to_chars cannot run out of room.
    char buffer[400];
    std::string text;
    if (std::isfinite(value)) {
        // to_chars ignores LC_NUMERIC, which the GUI toolkit sets from the
        // environment: a decimal comma would survive the trimming below.
        const auto result =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
        text.assign(buffer, result.ptr);
    } else {
        std::snprintf(buffer, sizeof buffer, "%lf", value);
        text = buffer;
    }
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0') {
            text.pop_back();
        }
        while (!text.empty() && text.back() == '.') {
            text.pop_back();
        }
    }
    return Utf8ToU16(text);
}

bool StateRawValue(const CReadCfgFile& cfg, int row, const StateImage& image, double* raw) {
    const std::u16string type = cfg.GetServoStateField(row, kStateDataType);
    const int address = CfgToInt(cfg.GetServoStateField(row, kStateAddress));
    const bool wide = type == u"INT32S" || type == u"UINT32S";
    const int last = kStateImageBase + kStateImageSize - 1;
    // Register 2999 is the last in the image: a 16-bit row may sit there, a 32-bit row no higher
    // than 2998.
    if (address < kStateImageBase || address > last || (wide && address + 1 > last)) {
        return false;
    }
    const auto i = static_cast<std::size_t>(address - kStateImageBase);
    // Made unsigned before widening; a low word of -1 would otherwise sign-extend and overwrite
    // the high word in the OR below.
    const auto low = static_cast<std::uint16_t>(image[i]);
    if (type == u"INT16S") {
        *raw = static_cast<std::int16_t>(low);
    } else if (wide) {
        // Low word first on the drive.
        const auto high = static_cast<std::uint16_t>(image[i + 1]);
        const std::uint32_t word = (static_cast<std::uint32_t>(high) << 16) | low;
        if (type == u"INT32S") {
            *raw = static_cast<std::int32_t>(word);
        } else {
            *raw = word;
        }
    } else {
        *raw = low;
    }
    return true;
}

std::u16string StateValueText(const CReadCfgFile& cfg, int row, bool connected,
                              const StateImage& image) {
    double raw = 0;
    if (!connected || !StateRawValue(cfg, row, image, &raw)) {
        return cfg.GetShowScreenText(14);
    }
    const double scale = CfgToDouble(cfg.GetServoStateField(row, kStateScale));
    return FormatStateNumber(raw * scale);
}

bool CatchUpStateCopy(StateImage& copy, const StateImage& image) {
    // Three changed words give true on three calls and false on the fourth, provided the image
    // holds still.
    for (std::size_t i = 0; i < copy.size(); ++i) {
        if (copy[i] != image[i]) {
            copy[i] = image[i];
            return true;
        }
    }
    return false;
}

// Conversions at the point of use, in the manner of the C library's wide-text
// conversions: they read the leading number and never fail.
#include <charconv>
#include <climits>
#include <cmath>
#include <string>

#include "config/read_cfg_file.h"

namespace {

bool IsBlank(char16_t unit) {
    return unit == u' ' || (unit >= u'\t' && unit <= u'\r');
}

bool IsDigit(char16_t unit) {
    return unit >= u'0' && unit <= u'9';
}

// Where the number proper starts: after leading blanks and one sign.
std::size_t SkipBlanksAndSign(const std::u16string& text, bool& negative) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) {
        ++i;
    }
    negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    return i;
}

}  // namespace

int CfgToInt(const std::u16string& text) {
    bool negative = false;
    std::size_t i = SkipBlanksAndSign(text, negative);
    // Saturates instead of overflowing: a huge limit reads as the largest int.
    long long value = 0;
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        if (value < limit) {
            value = value * 10 + (text[i] - u'0');
            if (value > limit) {
                value = limit;
            }
        }
    }
    return static_cast<int>(negative ? -value : value);
}

namespace {

// Which way an out-of-range number went: true when it is too large for a double,
// false when it is too close to zero.
bool TooLarge(const std::string& number) {
    const std::size_t exponentAt = number.find_first_of("eE");
    const std::string mantissa = number.substr(0, exponentAt);
    const std::size_t point = mantissa.find('.');
    const std::size_t firstNonZero = mantissa.find_first_of("123456789");
    if (firstNonZero == std::string::npos) {
        return false;
    }
    // The mantissa lies in [10^(m-1), 10^m).
    long long magnitude =
        static_cast<long long>(point == std::string::npos ? mantissa.size() : point) -
        static_cast<long long>(firstNonZero);
    if (point != std::string::npos && firstNonZero > point) {
        magnitude += 1;
    }
    if (exponentAt != std::string::npos) {
        const char* first = number.data() + exponentAt + 1;
        const char* last = number.data() + number.size();
        const bool negative = first < last && *first == '-';
        if (first < last && (*first == '+' || *first == '-')) {
            ++first;
        }
        long long exponent = 0;
        if (std::from_chars(first, last, exponent).ec == std::errc::result_out_of_range) {
            exponent = LLONG_MAX / 4;
        }
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude > 0;
}

}  // namespace

double CfgToDouble(const std::u16string& text) {
    bool negative = false;
    std::size_t i = SkipBlanksAndSign(text, negative);
    // std::from_chars reads the longest number at the start and, unlike strtod,
    // does not depend on the C locale (the user interface may set one with a
    // decimal comma).
    std::string ascii;
    for (; i < text.size() && text[i] < 0x80; ++i) {
        ascii.push_back(static_cast<char>(text[i]));
    }
    if (ascii.empty() || ascii[0] == '+' || ascii[0] == '-') {
        return 0.0;
    }
    double value = 0.0;
    const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value,
                                        std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        value = TooLarge(ascii) ? HUGE_VAL : 0.0;
    } else if (result.ec != std::errc()) {
        value = 0.0;
    }
    return negative ? -value : value;
}

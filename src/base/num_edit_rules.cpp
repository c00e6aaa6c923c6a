/*
 * Turns typed UTF-16 text into floats and ints, and floats back into text. VerifyFloat and
 * FloatValue both go through Parse with the same limits, so the verdict and the number cannot
 * disagree. The integer side reads digits directly: IntValue takes the leading number and ignores
 * what follows, while IsIntText judges the whole text, so "12ab" yields 12 from the first and
 * false from the second.
 */
#include "base/num_edit_rules.h"

#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

#include "base/c_locale_float.h"

namespace numedit {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The field holds ASCII when it holds a number; anything else cannot parse.
bool ToAscii(std::u16string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    for (char16_t ch : text) {
        // An embedded NUL must be refused here: Parse reads the copy as a C string and would
        // otherwise stop at it, accepting whatever text came after.
        if (ch == 0 || ch > 0x7F) {
            return false;
        }
        out.push_back(static_cast<char>(ch));
    }
    return true;
}

struct Parsed {
    FloatCheck check = FloatCheck::NotANumber;
    float value = 0.0F;
};

Parsed Parse(std::u16string_view text, float lower, float upper) {
    Parsed p;
    std::string s;
    if (!ToAscii(text, s)) {
        return p;
    }
    const char* begin = s.c_str();
    char* end = nullptr;
    const float v = StrToFloatC(begin, &end);
    if (end == begin) {
        return p;  // nothing parsed
    }
    while (*end != '\0' && IsBlank(*end)) {
        ++end;
    }
    if (*end != '\0') {
        return p;  // further text after the number
    }
    p.value = v;
    // NaN fails both comparisons, so a typed "nan" ends as OutOfRange rather than Ok.
    p.check = (v >= lower && v <= upper) ? FloatCheck::Ok : FloatCheck::OutOfRange;
    return p;
}

}  // namespace

FloatCheck VerifyFloat(std::u16string_view text, float lower, float upper) {
    return Parse(text, lower, upper).check;
}

float FloatValue(std::u16string_view text, float lower, float upper) {
    const Parsed p = Parse(text, lower, upper);
    return p.check == FloatCheck::Ok ? p.value : 0.0F;
}

std::string FloatFormat(float x, std::uint8_t& decimals) {
    // "%G" is "%g" with capitals; the count of characters after '.' is the same.
    std::array<char, 64> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), static_cast<double>(x),
                                 std::chars_format::general, 6);
    const std::string_view g(buf.data(), static_cast<std::size_t>(r.ptr - buf.data()));
    const auto dot = g.find('.');
    if (dot != std::string_view::npos) {
        // An exponent counts too: 0.125 gives 3, but 1.5e-07 gives 5, the length of "5e-07".
        const std::size_t after = g.size() - dot - 1;
        if (after > decimals) {
            decimals = static_cast<std::uint8_t>(after);
        }
    }
    return "%." + std::to_string(decimals) + "f";
}

std::u16string FormatFloat(float x, std::uint8_t decimals) {
    // Large enough for the longest result: a sign, 39 integer digits, the point and 255 decimals
    // make 296 characters.
    std::array<char, 400> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), static_cast<double>(x),
                                 std::chars_format::fixed, static_cast<int>(decimals));
    std::u16string out;
    for (const char* c = buf.data(); c != r.ptr; ++c) {
        out.push_back(static_cast<char16_t>(*c));
    }
    return out;
}

int IntValue(std::u16string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] < 0x80 && IsBlank(static_cast<char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    long long v = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        // Once v exceeds 2147483648 further digits are skipped, so v cannot overflow however long
        // the text is, yet stays large enough to be clamped below.
        if (v <= static_cast<long long>(INT_MAX) + 1) {
            v = v * 10 + (text[i] - u'0');
        }
    }
    if (negative) {
        v = -v;
    }
    if (v > INT_MAX) {
        return INT_MAX;
    }
    if (v < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(v);
}

bool IsIntText(std::u16string_view text) {
    std::size_t i = (!text.empty() && text[0] == u'-') ? 1 : 0;
    if (i == text.size()) {
        return false;
    }
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') {
            return false;
        }
    }
    return true;
}

}  // namespace numedit

/*
 * Converts text between UTF-8 and UTF-16 and builds formatted messages, CSV cells and upper-case
 * copies. Malformed input does not stop a conversion: U+FFFD stands in for what cannot be decoded.
 * Formatting works in UTF-8 first and passes its result through the UTF-16 decoder, so both share
 * the same treatment of bad bytes.
 */
#include "base/text_util.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

std::u16string Utf8ToU16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        // The lead byte fixes the length and its mask: E2 82 AC has len 3, keeps 0x02 from the
        // lead and ends as 0x20AC. A stray continuation byte matches no case and stays U+FFFD with
        // len 1.
        const auto b0 = static_cast<unsigned char>(utf8[i]);
        char32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (b0 < 0x80) {
            cp = b0;
        } else if ((b0 & 0xE0) == 0xC0) {
            len = 2;
        } else if ((b0 & 0xF0) == 0xE0) {
            len = 3;
        } else if ((b0 & 0xF8) == 0xF0) {
            len = 4;
        }
        if (len > 1) {
            // An incomplete sequence becomes one replacement character.
            cp = b0 & (0x7F >> len);
            for (std::size_t k = 1; k < len; ++k) {
                const auto b = i + k < utf8.size() ? static_cast<unsigned char>(utf8[i + k]) : 0u;
                if ((b & 0xC0) != 0x80) {
                    cp = 0xFFFD;
                    // Only the bytes before the mismatch are consumed, so the byte that broke the
                    // sequence is decoded afresh as a possible lead.
                    len = k;
                    break;
                }
                cp = (cp << 6) | (b & 0x3F);
            }
        }
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            cp -= 0x10000;
            // U+1F600 leaves 0xF600 after the subtraction, which splits into the pair D83D DE00.
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(cp > 0x10FFFF ? u'\uFFFD' : static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

std::string U16ToUtf8(std::u16string_view text) {
    std::string out;
    // Three bytes per unit is the upper bound, since a surrogate pair needs four bytes for its two
    // units.
    out.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;  // a lone surrogate cannot be written as UTF-8
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::u16string FormatU16(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The measuring pass uses up its argument list, so it gets a copy and `args` stays fresh for
    // the second pass.
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // The extra byte is room for the terminator, which the resize removes again. A format error or
    // an empty result gives an empty string.
    std::string buffer(needed > 0 ? static_cast<std::size_t>(needed) + 1 : 1, '\0');
    if (needed > 0) {
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        buffer.resize(static_cast<std::size_t>(needed));
    } else {
        buffer.clear();
    }
    va_end(args);
    return Utf8ToU16(buffer);
}

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    // The text a"b becomes "a""b".
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

std::u16string AsciiUpper(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) {
        if (c >= u'a' && c <= u'z') {
            c = static_cast<char16_t>(c - u'a' + u'A');
        }
    }
    return out;
}

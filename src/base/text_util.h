#pragma once
// Conversions between the configuration's UTF-16 text and UTF-8, and printf-style
// formatting of the program's messages.

#include <string>
#include <string_view>

std::u16string Utf8ToU16(std::string_view utf8);
std::string U16ToUtf8(std::u16string_view text);
// Latin letters a-z raised to A-Z; every other character as it is.
std::u16string AsciiUpper(std::u16string_view text);

// MinGW's compilers check "printf" formats against the old Microsoft runtime
// (no %zu, %lld); its C++ library formats as C99, which the check calls gnu_printf.
#ifdef __MINGW32__
#define KELVARA_PRINTF_FORMAT __MINGW_PRINTF_FORMAT
#else
#define KELVARA_PRINTF_FORMAT printf
#endif

// Formats like snprintf (UTF-8 format and arguments) and returns UTF-16.
std::u16string FormatU16(const char* format, ...)
    __attribute__((format(KELVARA_PRINTF_FORMAT, 1, 2)));

// A CSV cell: as it is, or in double quotes (inner quotes doubled) when it
// holds a comma, a quote or a line break.
std::string CsvField(const std::string& text);

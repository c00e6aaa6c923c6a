#pragma once
// The rules of the numeric edit fields, apart from any widget: what a text
// means, how a value is shown, and which typed characters are let through.
// Parsing and printing never depend on the user's locale: a drive value is
// always typed with a '.' decimal point.

#include <cstdint>
#include <string>
#include <string_view>

namespace numedit {

// Result of checking a float field's text.
enum class FloatCheck { Ok = 0, OutOfRange = 1, NotANumber = 2 };

// Like scanning the text with "%f%s": one number, optional white space around
// it, nothing else.
FloatCheck VerifyFloat(std::u16string_view text, float lower, float upper);
// The number when VerifyFloat says Ok, otherwise 0.
float FloatValue(std::u16string_view text, float lower, float upper);

// Counts the characters after '.' in x printed with "%G" and raises
// `decimals` to that count; returns the resulting format, e.g. "%.3f".
std::string FloatFormat(float x, std::uint8_t& decimals);
// x printed with `decimals` digits after the point.
std::u16string FormatFloat(float x, std::uint8_t decimals);

// Leading blanks, an optional sign and leading digits; 0 when there are none.
// Values beyond int are clamped.
int IntValue(std::u16string_view text);

// Whether an integer field's text is a number of its kind: an optional '-'
// and at least one digit, nothing else.
bool IsIntText(std::u16string_view text);

// Character codes as the edit fields see them.
constexpr char16_t kBackspace = 8;
constexpr char16_t kSpace = 32;

// Which characters an integer field hands to the ordinary edit handling.
inline bool IntFieldAccepts(char16_t ch) {
    return (ch >= u'0' && ch <= u'9') || ch == kBackspace;
}

}  // namespace numedit

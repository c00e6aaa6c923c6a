// Numeric edit rules and the proportional re-layout arithmetic.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "base/num_edit_rules.h"
#include "math/layout_table.h"

namespace {

using numedit::FloatCheck;

// Both bounds are inclusive: 10 passes for the range 0 to 10, while 10.5 does not.
struct VerifyCase {
    const char16_t* text;
    float lower;
    float upper;
    FloatCheck expected;
};

TEST(NumEditRules, VerifyReadsOneNumberWithinTheRange) {
    const VerifyCase cases[] = {
        {u"1.5", -FLT_MAX, FLT_MAX, FloatCheck::Ok},
        {u"  -3.25  ", -FLT_MAX, FLT_MAX, FloatCheck::Ok},
        {u"+2", -FLT_MAX, FLT_MAX, FloatCheck::Ok},
        {u"1.", -FLT_MAX, FLT_MAX, FloatCheck::Ok},
        {u"1e3", -FLT_MAX, FLT_MAX, FloatCheck::Ok},
        {u"10", 0.0F, 10.0F, FloatCheck::Ok},
        {u"10.5", 0.0F, 10.0F, FloatCheck::OutOfRange},
        {u"-0.1", 0.0F, 10.0F, FloatCheck::OutOfRange},
        {u"1e39", -FLT_MAX, FLT_MAX, FloatCheck::OutOfRange},  // overflows to inf
        {u"", -FLT_MAX, FLT_MAX, FloatCheck::NotANumber},
        {u"-", -FLT_MAX, FLT_MAX, FloatCheck::NotANumber},
        {u".", -FLT_MAX, FLT_MAX, FloatCheck::NotANumber},
        {u"1.5a", -FLT_MAX, FLT_MAX, FloatCheck::NotANumber},
        {u"1 2", -FLT_MAX, FLT_MAX, FloatCheck::NotANumber},
        {u"1-", -FLT_MAX, FLT_MAX, FloatCheck::NotANumber},
        {u"1,5", -FLT_MAX, FLT_MAX, FloatCheck::NotANumber},  // never the locale's comma
        {u"１", -FLT_MAX, FLT_MAX, FloatCheck::NotANumber},   // full-width digit
    };
    for (const auto& c : cases) {
        const std::u16string text(c.text);
        // The narrowed copy of the text only labels a failure, so characters outside ASCII may
        // print wrongly there without affecting the check.
        EXPECT_EQ(numedit::VerifyFloat(text, c.lower, c.upper), c.expected)
            << std::string(text.begin(), text.end());
    }
    EXPECT_FLOAT_EQ(numedit::FloatValue(u" 2.5 ", 0.0F, 10.0F), 2.5F);
    // Rejected text gives 0 here, and 20 is not clamped to the upper bound of 10.
    EXPECT_FLOAT_EQ(numedit::FloatValue(u"20", 0.0F, 10.0F), 0.0F);
    EXPECT_FLOAT_EQ(numedit::FloatValue(u"x", 0.0F, 10.0F), 0.0F);
}

TEST(NumEditRules, DecimalsOnlyGrowWithTheValuesSeen) {
    // The count is passed to each call and carries over, so the order of these calls matters. It
    // starts at 0, 12.5 raises it to 1, and 2.25 raises it to 2. The value 3 therefore prints as
    // 3, then 3.0, then 3.00.
    std::uint8_t decimals = 0;
    EXPECT_EQ(numedit::FloatFormat(3.0F, decimals), "%.0f");
    EXPECT_EQ(numedit::FormatFloat(3.0F, decimals), u"3");
    EXPECT_EQ(numedit::FloatFormat(12.5F, decimals), "%.1f");
    EXPECT_EQ(numedit::FormatFloat(12.5F, decimals), u"12.5");
    EXPECT_EQ(numedit::FloatFormat(3.0F, decimals), "%.1f");
    EXPECT_EQ(numedit::FormatFloat(3.0F, decimals), u"3.0");
    numedit::FloatFormat(2.25F, decimals);
    EXPECT_EQ(numedit::FormatFloat(3.0F, decimals), u"3.00");

    std::uint8_t six = 0;
    // Six significant digits round the value to 0.399994, which has six decimals, so the count
    // stops there although the exact value is longer.
    numedit::FloatFormat(0.399993896484375F, six);  // "%G" prints 0.399994
    EXPECT_EQ(six, 6);

    // Exponent forms count every character after the point, as printed.
    std::uint8_t exp = 0;
    // The characters 5, E, -, 0 and 5 follow the point, which makes five.
    numedit::FloatFormat(1.5e-5F, exp);  // 1.5E-05
    EXPECT_EQ(exp, 5);
}

// Leading spaces and one sign are accepted, and reading stops at the first character that is not a
// digit. Text without digits gives 0, and a number too large for the type saturates at INT32_MAX
// instead of wrapping.
TEST(NumEditRules, IntValueTakesTheLeadingDigits) {
    const std::pair<const char16_t*, int> cases[] = {
        {u"600", 600},
        {u"  42abc", 42},
        {u"-7", -7},
        {u"+8", 8},
        {u"", 0},
        {u"abc", 0},
        {u"99999999999", INT32_MAX},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(numedit::IntValue(text), expected);
    }
    EXPECT_TRUE(numedit::IntFieldAccepts(u'0'));
    EXPECT_TRUE(numedit::IntFieldAccepts(u'9'));
    EXPECT_TRUE(numedit::IntFieldAccepts(numedit::kBackspace));
    // The key filter is stricter than the parser: IntValue reads a minus sign or leading spaces,
    // but neither can be typed into the field.
    EXPECT_FALSE(numedit::IntFieldAccepts(u'-'));
    EXPECT_FALSE(numedit::IntFieldAccepts(u' '));
    EXPECT_FALSE(numedit::IntFieldAccepts(22));  // Ctrl+V
}

TEST(LayoutTable, ModesMoveAndStretchByTheirShare) {
    using layout::LayoutEntry;
    using layout::Rect;
    // After its first value, an entry lists x, y, width, height, mode and percent. Modes 0 to 2
    // move the rectangle in x, y or both, modes 3 to 5 stretch its width, height or both, and mode
    // 6 scales all four values.
    struct Case {
        LayoutEntry entry;
        Rect expected;
    };
    // Design 400 x 300, client 500 x 360: dx 100, dy 60.
    const Case cases[] = {
        {{1, 10, 20, 30, 40, 0, 50}, {60, 20, 30, 40}},
        {{1, 10, 20, 30, 40, 1, 50}, {10, 50, 30, 40}},
        {{1, 10, 20, 30, 40, 2, 100}, {110, 80, 30, 40}},
        {{1, 10, 20, 30, 40, 3, 100}, {10, 20, 130, 40}},
        {{1, 10, 20, 30, 40, 4, 33}, {10, 20, 30, 59}},
        {{1, 10, 20, 30, 40, 5, 100}, {10, 20, 130, 100}},
        {{1, 200, 150, 100, 60, 6, 0}, {250, 180, 125, 72}},  // percent unused
    };
    for (const auto& c : cases) {
        // The arguments are the growth in width and height, then the design size. Mode 4 adds 60 *
        // 33 / 100 = 19 to the height of 40, giving 59. Mode 6 adds 100 * 200 / 400 = 50 to x,
        // giving 250, and 60 * 60 / 300 = 12 to the height, giving 72.
        const auto r = layout::Place(c.entry, 100, 60, 400, 300);
        // Stops the test before an empty result could be dereferenced.
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(*r, c.expected) << "mode " << c.entry.mode;
    }
}

TEST(LayoutTable, ScalesProportionallyAndTruncatesTowardZero) {
    const layout::LayoutEntry e{7, 194, 10, 21, 13, 6, 100};
    // x 194 at design width 420 and client width 840 becomes 388.
    EXPECT_EQ(layout::Place(e, 420, 0, 420, 273)->x, 388);
    // At the design size the table rectangle is used as it is.
    EXPECT_EQ(*layout::Place(e, 0, 0, 420, 273), (layout::Rect{194, 10, 21, 13}));
    // Shrinking: -7 * 194 / 420 = -3.23 -> -3 (toward zero, not -4).
    EXPECT_EQ(layout::Place(e, -7, 0, 420, 273)->x, 191);
    // Mode 0 with a negative share also truncates toward zero: -15 * 50 / 100 = -7.
    EXPECT_EQ(layout::Place({1, 100, 0, 1, 1, 0, 50}, -15, 0, 400, 300)->x, 93);
}

TEST(LayoutTable, EntriesWithAShareAbove100AreSkipped) {
    // The share is checked even in mode 6, which does not use it for the arithmetic. Both 0 and
    // 100 are still accepted, and a skipped entry returns no rectangle.
    EXPECT_FALSE(layout::Place({1, 0, 0, 1, 1, 6, 101}, 10, 10, 100, 100).has_value());
    EXPECT_FALSE(layout::Place({1, 0, 0, 1, 1, 6, -1}, 10, 10, 100, 100).has_value());
    EXPECT_TRUE(layout::Place({1, 0, 0, 1, 1, 6, 100}, 10, 10, 100, 100).has_value());
    // A page without a design size keeps its rectangles instead of dividing by 0.
    EXPECT_EQ(*layout::Place({1, 5, 6, 7, 8, 6, 100}, 300, 200, 0, 0), (layout::Rect{5, 6, 7, 8}));
}

}  // namespace

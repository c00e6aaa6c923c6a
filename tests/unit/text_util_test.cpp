/*
 * Checks the text conversions, the printf-style formatting and the CSV quoting of
 * base/text_util.h.
 */
#include "base/text_util.h"

#include <gtest/gtest.h>

TEST(TextUtil, Utf8AndUtf16RoundTrip) {
    const std::string samples[] = {"", "COM1", "连接失败，请检查", "\xF0\x9F\x98\x80 x"};
    for (const auto& s : samples) {
        EXPECT_EQ(U16ToUtf8(Utf8ToU16(s)), s);
    }
    EXPECT_EQ(Utf8ToU16("\xF0\x9F\x98\x80").size(), 2u);
}

TEST(TextUtil, BrokenUtf8BecomesReplacementCharacters) {
    // A sequence cut short gives one replacement character, and the parenthesis after a lone lead
    // byte is kept.
    EXPECT_EQ(Utf8ToU16("a\xE4\xB8"), u"a\uFFFD");
    EXPECT_EQ(Utf8ToU16("\xC3("), u"\uFFFD(");
}

TEST(TextUtil, FormatsMessages) {
    EXPECT_EQ(FormatU16("地址%d写入失败，失败代码:%d, 代码解析:", 100, 9),
              u"地址100写入失败，失败代码:9, 代码解析:");
}

TEST(TextUtil, CsvFieldQuotesOnlyWhatNeedsIt) {
    // A comma, quote or line break makes the field quoted, and inner quotes are doubled.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain", "plain"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CsvField(c.in), c.out) << c.in;
    }
}

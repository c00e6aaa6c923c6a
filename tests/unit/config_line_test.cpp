// How ReadConfigLine cuts a UTF-16LE byte stream into lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "config/read_cfg_file.h"
#include "config_test_file.h"

namespace {

// Feeds the bytes to the reader through a real file and collects lines until it returns false, so
// the end of the file and a read error both end the list.
std::vector<std::u16string> LinesOf(const std::string& bytes) {
    CfgTestFile file(bytes, 0);
    std::FILE* f = std::fopen(file.path().string().c_str(), "rb");
    EXPECT_NE(f, nullptr);
    std::vector<std::u16string> lines;
    std::u16string line;
    while (CReadCfgFile::ReadConfigLine(f, line)) {
        lines.push_back(line);
        if (lines.size() > 1000) {
            break;  // a reader that never ends must not hang the test
        }
    }
    std::fclose(f);
    return lines;
}

struct LineCase {
    const char* name;
    std::u16string text;
    std::vector<std::u16string> lines;
};

TEST(ConfigLine, CutsLinesByUnit) {
    const std::u16string x512(512, u'x');
    // Exactly 512 units fill a piece, so the CR LF behind them gives an empty line. A CR is
    // dropped without being counted: 511 units, CR and y make one full piece, and again an empty
    // line follows. A form feed or the unit 0x1A ends its line as a line feed does, but stays in
    // the text.
    const LineCase cases[] = {
        {"crlf", u"ab\r\ncd\r\n", {u"ab", u"cd"}},
        {"lf only", u"ab\ncd\n", {u"ab", u"cd"}},
        {"last line without end", u"ab\ncd", {u"ab", u"cd"}},
        {"lone cr disappears", u"a\rb\r\n", {u"ab"}},
        {"cr alone at the end is a line", u"ab\n\r", {u"ab", u""}},
        {"empty lines", u"\n\na\n", {u"", u"", u"a"}},
        {"nul ends a line", std::u16string(u"a\0b", 3), {u"a", u"b"}},
        {"form feed kept and ends", u"a\fb\n", {u"a\f", u"b"}},
        {"sub kept and ends", u"a\x1A\r\nb", {u"a\x1A", u"", u"b"}},
        {"byte-order mark is a unit", u"\uFEFF[<0>]\r\n", {u"\uFEFF[<0>]"}},
        {"nothing", u"", {}},
        {"600 units", std::u16string(600, u'x') + u"\r\n", {x512, std::u16string(88, u'x')}},
        {"512 units then crlf", x512 + u"\r\nz", {x512, u"", u"z"}},
        {"cr does not count to the limit",
         std::u16string(511, u'x') + u"\ry\r\n",
         {std::u16string(511, u'x') + u"y", u""}},
        {"surrogates stored as units", u"\U0001F600\n", {u"\U0001F600"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LinesOf(Utf16LeBytes(c.text)), c.lines) << c.name;
    }
}

TEST(ConfigLine, OddTrailingByteIsNotAUnit) {
    // The stray byte adds nothing to a line already begun, and after a line end it does not start
    // a new one.
    EXPECT_EQ(LinesOf(Utf16LeBytes(u"ab") + "c"), (std::vector<std::u16string>{u"ab"}));
    EXPECT_EQ(LinesOf(Utf16LeBytes(u"ab\n") + "c"), (std::vector<std::u16string>{u"ab"}));
    EXPECT_TRUE(LinesOf("c").empty());
}

TEST(ConfigLine, ReadErrorEndsReading) {
    // Reading a directory fails on the first read: no line, and no endless loop.
    TempDir dir;
    std::FILE* f = std::fopen(dir.path().string().c_str(), "rb");
    // Some platforms refuse to open a directory, and then there is no failing read to test.
    if (f == nullptr) {
        GTEST_SKIP() << "directories cannot be opened here";
    }
    std::u16string line = u"stale";
    EXPECT_FALSE(CReadCfgFile::ReadConfigLine(f, line));
    // A second call on the failed stream must not produce a line either.
    EXPECT_FALSE(CReadCfgFile::ReadConfigLine(f, line));
    std::fclose(f);
}

}  // namespace

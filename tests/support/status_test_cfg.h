/*
 * Holds a configuration as numbered sections of entry lines, joins them into one text and writes
 * that text to disk. DefaultSections gives a full set that a test can change by section number
 * before handing it to WriteCfg, which gets its text from CfgText. The map sorts by number, so the
 * order in which a test fills the sections does not affect the file. Lines are not checked on the
 * way, so a faulty entry reaches the file as given.
 */
#pragma once
// A Define.cfg for the status page's tests and measurement: state values of each
// data type (and some outside the image), alarms, nine inputs, six outputs, their
// functions and allocations in group P4. Any section's entry lines can be
// replaced to build a faulty configuration.

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/text_util.h"

namespace status_test {

using Sections = std::map<int, std::vector<std::u16string>>;

// Show Screen texts the page uses, recognisable in assertions.
inline constexpr char16_t kNoValue[] = u"----";          // 14
inline constexpr char16_t kAlarmCodeLabel[] = u"代码:";  // 129
inline constexpr char16_t kAlarmNameLabel[] = u"名称:";  // 130
inline constexpr char16_t kAlarmFixLabel[] = u"处理:";   // 131

inline Sections DefaultSections() {
    Sections s;
    std::vector<std::u16string>& texts = s[0];
    for (int i = 0; i < 140; ++i) {
        std::u16string text = FormatU16("T%d", i);
        if (i == 11)
            text = u"名称";
        if (i == 12)
            text = u"数值";
        if (i == 13)
            text = u"单位";
        if (i == 14)
            text = kNoValue;
        if (i == 68)
            text = u"请先连接伺服";
        if (i == 129)
            text = kAlarmCodeLabel;
        if (i == 130)
            text = kAlarmNameLabel;
        if (i == 131)
            text = kAlarmFixLabel;
        // The index follows the closing bracket: entry 14 becomes [----]14 and entry 15 becomes
        // [T15]15.
        texts.push_back(u"[" + text + u"]" + FormatU16("%d", i));
    }
    // The S32 at 2999 needs two 16-bit words, so its second one falls on 3000.
    s[1] = {
        u"#0 [INT16S][2050][S16][0.1][rpm]", u"#1 [INT32S][2060][S32][1][p]",
        u"#2 [UINT32S][2062][U32][1][p]",    u"#3 [UINT16S][2070][U16][0.01][V]",
        u"#4 [INT16S][999][Below][1][x]",    u"#5 [INT16S][3000][Above][1][x]",
        u"#6 [INT32S][2999][Edge][1][x]",    u"#7 [UINT16S][2058][AlarmWord][1][-]",
    };
    for (int k = 0; k < 9; ++k) {
        s[2].push_back(FormatU16("#%d [%d][x]", k, 400 + k));
        // Entry 1 alone ends in 0; the other eight end in 1.
        s[6].push_back(FormatU16("#%d [%d][x][%d]", k, k, k == 1 ? 0 : 1));
    }
    for (int k = 0; k < 6; ++k) {
        s[3].push_back(FormatU16("#%d [%d][x]", k, 410 + k));
        s[7].push_back(FormatU16("#%d [%d][x][1]", k, k));
    }
    for (int i = 0; i < 12; ++i) {
        s[4].push_back(FormatU16("#%d [%d][In%d]", i, i, i));
    }
    for (int i = 0; i < 8; ++i) {
        s[5].push_back(FormatU16("#%d [%d][Out%d]", i, i, i));
    }
    // The entry for code 12 is two strings. CfgText ends each with a line break, so its last
    // bracket spans two lines of the file.
    s[8] = {
        u"#0 [0][无报警][运行正常]",
        u"#1 [12][过流][检查电机接线",
        u"检查负载]",
        u"#2 [31][编码器故障][检查编码器]",
    };
    for (int r = 0; r < 20; ++r) {
        s[14].push_back(
            FormatU16("#%d [W][x][x][P4-%02d][Setting %d][-][0][20][a][b][c][d]", r, r, r));
    }
    return s;
}

inline std::u16string CfgText(const Sections& sections) {
    std::u16string text = u"Kelvara status test configuration\r\n";
    for (const auto& [number, lines] : sections) {
        text += FormatU16("[<%d>]\r\n", number);
        for (const auto& line : lines) {
            text += line + u"\r\n";
        }
        text += u"#END\r\n";
    }
    return text;
}

// Writes the configuration as UTF-16LE to `dir`/Language/Define.cfg; returns the path.
inline std::filesystem::path WriteCfg(const std::filesystem::path& dir,
                                      const Sections& sections = DefaultSections()) {
    const std::filesystem::path path = dir / "Language" / "Define.cfg";
    std::filesystem::create_directories(path.parent_path());
    std::string bytes;
    for (const char16_t u : CfgText(sections)) {
        // Low byte first, with no byte order mark: 代, U+4EE3, becomes E3 4E.
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    // Binary mode keeps Windows from putting a 0x0D before a 0x0A byte, which would shift the byte
    // pairs after it.
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

}  // namespace status_test

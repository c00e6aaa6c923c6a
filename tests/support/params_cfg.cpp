/*
 * Makes default rows for a test to adjust, then turns five such tables into one text, section by
 * section, and stores that text as 16-bit units. Sections 10 to 14 hold tables 0 to 4, so a row's
 * place in its vector fixes both its number and its name.
 */
#include "support/params_cfg.h"

#include <cstdio>
#include <fstream>

#include "base/text_util.h"

std::vector<ParamsTestRow> ParamsRows(int rows, const std::vector<int>& readOnly) {
    std::vector<ParamsTestRow> out(static_cast<std::size_t>(rows));
    for (int r : readOnly) {
        // at() throws for an index outside the table; a negative one becomes huge in the cast and
        // throws too.
        out.at(static_cast<std::size_t>(r)).access = "R";
    }
    return out;
}

std::filesystem::path WriteParamsConfig(const std::filesystem::path& dir,
                                        const ParamsTestTables& tables) {
    std::string text = "Kelvara parameter test configuration\r\n[<0>]\r\n";
    for (int t = 0; t < 140; ++t) {
        text += "[T" + std::to_string(t) + "]" + std::to_string(t) + "\r\n";
    }
    text += "#END\r\n[<9>]\r\n#END\r\n";
    for (int g = 0; g < 5; ++g) {
        text += "[<" + std::to_string(10 + g) + ">]\r\n";
        const auto& rows = tables[static_cast<std::size_t>(g)];
        for (std::size_t r = 0; r < rows.size(); ++r) {
            char number[48];
            // Group 2, row 7 gives P2-07, while the id below is 2.7, without padding.
            std::snprintf(number, sizeof number, "P%d-%02zu", g, r);
            const std::string id = std::to_string(g) + "." + std::to_string(r);
            text += "#" + std::to_string(r) + " [" + rows[r].access + "][" + rows[r].spare1 +
                    "][x][" + number + "][Name " + id + "][r6 " + id + "][" +
                    std::to_string(rows[r].minimum) + "][" + std::to_string(rows[r].maximum) +
                    "][r4 " + id + "][r3 " + id + "][r5 " + id + "][r7 " + id + "]\r\n";
        }
        text += "#END\r\n";
    }
    const std::u16string wide = Utf8ToU16(text);
    const auto path = dir / "Define.cfg";
    // Binary mode, because newline translation would insert single bytes and shift every 16-bit
    // unit after them.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const char16_t unit : wide) {
        // Low byte first: the letter A, U+0041, is stored as 41 00.
        const char bytes[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
        out.write(bytes, 2);
    }
    return path;
}

#include "drive/cam/cam_csv.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>

#include "base/atomic_file.h"
#include "base/text_util.h"
#include "drive/cam/cam_texts.h"

namespace {

std::string Trim(const std::string& s) {
    const std::size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

std::string LineError(int line, const std::string& what) {
    return "line " + std::to_string(line) + ": " + what;
}

}  // namespace

bool ParseCamCsv(const std::string& text, CamPoints& points, std::string& error) {
    CamPoints out;
    // Spreadsheets put a byte-order mark before UTF-8 text.
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    std::istringstream in(text.starts_with(kBom) ? text.substr(kBom.size()) : text);
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        const std::string line = Trim(raw);
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // The header `cam read` writes, also when the comment mark was lost.
        if (out.empty() && line == "angle,position") {
            continue;
        }
        const std::size_t comma = line.find(',');
        FunSamplePt p;
        if (comma == std::string::npos || line.find(',', comma + 1) != std::string::npos ||
            !ParseCamNumber(Utf8ToU16(line.substr(0, comma)), p.x) ||
            !ParseCamNumber(Utf8ToU16(line.substr(comma + 1)), p.y)) {
            error = LineError(lineNo, "expected angle,position but found '" + line + "'");
            return false;
        }
        if (!out.empty() && !(p.x > out.back().x)) {
            error = LineError(lineNo, "angles must rise from row to row");
            return false;
        }
        out.push_back(p);
    }
    const int areas = static_cast<int>(out.size()) - 1;
    if (!CamAreaCountValid(areas)) {
        error = "a cam table has " + std::to_string(kCamMinAreas + 1) + " to " +
                std::to_string(kCamMaxAreas + 1) + " rows, not " + std::to_string(out.size());
        return false;
    }
    if (out.front().x != 0.0 || out.back().x != 360.0) {
        error = "the angles must run from 0 to 360 degrees";
        return false;
    }
    points = std::move(out);
    return true;
}

namespace {

// The shortest text that reads back as the same double: a table written out
// and read in again is the same table, even for angles closer than 15 digits.
// Plain digits, never an exponent: a spreadsheet or a person reads 100000.
std::string ExactNumber(double v) {
    std::array<char, 400> buffer{};
    const auto [end, ec] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), v, std::chars_format::fixed);
    return ec == std::errc() ? std::string(buffer.data(), end) : std::string("0");
}

}  // namespace

std::string CamCsvText(const CamPoints& points) {
    std::string text = "# angle,position\n";
    for (const FunSamplePt& p : points) {
        text += ExactNumber(p.x) + "," + ExactNumber(p.y) + "\n";
    }
    return text;
}

bool WriteCamCsv(const std::filesystem::path& path, const CamPoints& points, std::string& error) {
    return WriteFileAtomically(path, CamCsvText(points), &error);
}

/*
 * Writes the parameter table as CSV text, one line for each row the configuration knows. The drive
 * and file values are looked up beside it by group and row, so either set may be null or short
 * without shifting a column. The heading and the rows both walk kDescribed, which keeps the
 * descriptive columns under their own labels.
 */
#include "drive/params/param_csv.h"

#include "base/text_util.h"
#include "drive/params/param_rules.h"

namespace {

// The remark box's labels, in the box's line order, and the columns they head.
struct Described {
    int label;
    int column;
};
constexpr Described kDescribed[] = {
    {85, kParamRemark3}, {86, kParamRemark4}, {87, kParamRemark5},
    {88, kParamRemark6}, {89, kParamRemark7},
};

// A label as a column head: without the colon and blanks it ends with.
std::string Head(const CReadCfgFile& cfg, int text) {
    std::u16string s = cfg.GetShowScreenText(text);
    // Strips repeatedly and accepts the ASCII and the full-width colon, so "Unit : " becomes
    // "Unit". A label made only of such characters ends up empty.
    while (!s.empty() && (s.back() == u':' || s.back() == u'：' || s.back() == u' ')) {
        s.pop_back();
    }
    return U16ToUtf8(s);
}

// An absent set and a row beyond the group's values both give an empty field, which cannot be
// mistaken for a value of 0.
std::string Value(const CReadCfgFile& cfg, const ParameterGroupValues* values, int g, int r) {
    if (values == nullptr) {
        return {};
    }
    const auto& group = (*values)[static_cast<std::size_t>(g)];
    return static_cast<std::size_t>(r) < group.size()
               ? std::to_string(ParameterValue(
                     cfg, g, r, static_cast<std::uint16_t>(group[static_cast<std::size_t>(r)])))
               : std::string();
}

}  // namespace

std::string ParameterCsv(const CReadCfgFile& cfg, const ParameterGroupValues* drive,
                         const ParameterGroupValues* file) {
    std::string out = "group,number,name,drive value,file value,minimum,maximum";
    for (const auto& d : kDescribed) {
        out += "," + CsvField(Head(cfg, d.label));
    }
    out += "\r\n";
    for (int g = 0; g < kParameterGroups; ++g) {
        // Counted from the configuration, so a row is listed even when neither set holds a value
        // for it.
        const int rows = static_cast<int>(cfg.parameterTables[static_cast<std::size_t>(g)].size());
        for (int r = 0; r < rows; ++r) {
            const ParameterLimits limits = GetParameterLimits(cfg, g, r);
            // Numbers need no CsvField, as digits and a sign cannot break a field; names and
            // descriptions can.
            out += "P" + std::to_string(g) + "," +
                   CsvField(U16ToUtf8(cfg.GetParameterField(g, r, kParamNumber))) + "," +
                   CsvField(U16ToUtf8(cfg.GetParameterField(g, r, kParamName))) + "," +
                   Value(cfg, drive, g, r) + "," + Value(cfg, file, g, r) + "," +
                   std::to_string(limits.minimum) + "," + std::to_string(limits.maximum);
            for (const auto& d : kDescribed) {
                out += "," + CsvField(U16ToUtf8(cfg.GetParameterField(g, r, d.column)));
            }
            out += "\r\n";
        }
    }
    return out;
}

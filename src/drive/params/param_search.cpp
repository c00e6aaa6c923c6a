/*
 * Finds parameter rows by folding the query and each searched cell to the same letter form and
 * then looking for a plain substring. Hits come in group order and, within a group, in row order.
 */
#include "drive/params/param_search.h"

#include <string>

#include "drive/params/param_rules.h"

namespace {

char16_t Fold(char16_t c) {
    if (c >= u'A' && c <= u'Z') {
        return static_cast<char16_t>(c - u'A' + u'a');
    }
    if (c >= u'Ａ' && c <= u'Ｚ') {  // full-width Latin, as Chinese texts often carry it
        // Both alphabets run in the same order, so the offset from the first letter carries over
        // and a full-width P ends as the same "p" as an ASCII one.
        return static_cast<char16_t>(c - u'Ａ' + u'a');
    }
    if (c >= u'ａ' && c <= u'ｚ') {
        return static_cast<char16_t>(c - u'ａ' + u'a');
    }
    return c;
}

std::u16string Folded(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) {
        c = Fold(c);
    }
    return out;
}

// The limit columns are not searched, so a query of "3000" does not list a row merely because that
// is its maximum.
constexpr int kSearchedColumns[] = {kParamNumber,  kParamName,    kParamRemark3, kParamRemark4,
                                    kParamRemark5, kParamRemark6, kParamRemark7};

}  // namespace

std::vector<ParameterRef> SearchParameters(const CReadCfgFile& cfg, std::u16string_view query) {
    std::size_t b = 0;
    std::size_t e = query.size();
    while (b < e && (query[b] == u' ' || query[b] == u'\u3000')) {
        ++b;
    }
    while (e > b && (query[e - 1] == u' ' || query[e - 1] == u'\u3000')) {
        --e;
    }
    std::vector<ParameterRef> found;
    // An empty string is found in every cell, so going on would list all rows.
    if (b == e) {
        return found;
    }
    const std::u16string wanted = Folded(query.substr(b, e - b));
    for (int g = 0; g < kParameterGroups; ++g) {
        const auto& table = cfg.parameterTables[static_cast<std::size_t>(g)];
        for (std::size_t r = 0; r < table.size(); ++r) {
            for (const int column : kSearchedColumns) {
                if (Folded(table[r].columns[static_cast<std::size_t>(column)]).find(wanted) !=
                    std::u16string::npos) {
                    found.push_back({g, static_cast<int>(r)});
                    // One hit is enough; searching on could list the same row twice.
                    break;
                }
            }
        }
    }
    return found;
}

/*
 * Turns a comma-separated list into upper-case items and tells which parameter numbers they
 * choose. Parse fills the items and replaces those of an earlier call; before it has succeeded,
 * nothing matches. Numbers are put in upper case before each comparison, because WildcardMatch
 * itself tells the cases apart.
 */
#include "drive/params/param_selection.h"

#include "base/text_util.h"
#include "drive/params/param_rules.h"

namespace {

std::u16string Trimmed(std::u16string_view text) {
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && (text[b] == u' ' || text[b] == u'\t')) {
        ++b;
    }
    while (e > b && (text[e - 1] == u' ' || text[e - 1] == u'\t')) {
        --e;
    }
    return std::u16string(text.substr(b, e - b));
}

}  // namespace

bool WildcardMatch(std::u16string_view pattern, std::u16string_view text) {
    // Greedy match with one back-tracking point: the last '*' seen.
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t star = std::u16string_view::npos;
    std::size_t resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            // The star first stands for an empty run; `resume` remembers where the text went on,
            // in case that proves too short.
            star = p++;
            resume = t;
        } else if (star != std::u16string_view::npos) {
            // Let the last star take one more character and try the rest of the pattern again. For
            // "P*05" and "P0-05" the first 0 fits but the "-" after it does not, so the star grows
            // to "0-" and the final "05" matches.
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    // The text is used up, and stars left over may stand for nothing, so "P1*" matches "P1".
    while (p < pattern.size() && pattern[p] == u'*') {
        ++p;
    }
    return p == pattern.size();
}

bool ParameterSelection::Parse(std::string_view list, std::string& error) {
    items_.clear();
    const std::u16string text = Utf8ToU16(list);
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(u',', start);
        const std::u16string item = Trimmed(std::u16string_view(text).substr(
            start, comma == std::u16string::npos ? std::u16string::npos : comma - start));
        // A trailing comma, as in "P1-05,", also leads here with an empty last item. Items already
        // accepted are dropped, so a refused list chooses nothing.
        if (item.empty()) {
            error = "empty item in the parameter list '" + std::string(list) + "'";
            items_.clear();
            return false;
        }
        items_.push_back(AsciiUpper(item));
        if (comma == std::u16string::npos) {
            break;
        }
        start = comma + 1;
    }
    return true;
}

bool ParameterSelection::Matches(std::u16string_view number) const {
    const std::u16string n = AsciiUpper(number);
    for (const auto& item : items_) {
        if (WildcardMatch(item, n)) {
            return true;
        }
    }
    return false;
}

bool ParameterSelection::NamesExactly(std::u16string_view number) const {
    const std::u16string n = AsciiUpper(number);
    for (const auto& item : items_) {
        // Plain equality, so "P1-*" does not name P1-05 although Matches accepts it.
        if (item == n) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> ParameterSelection::Unmatched(const CReadCfgFile& cfg) const {
    std::vector<std::string> out;
    for (const auto& item : items_) {
        bool any = false;
        // The break below leaves only the row loop; testing `any` here ends the group loop too.
        for (int g = 0; g < kParameterGroups && !any; ++g) {
            for (const auto& row : cfg.parameterTables[static_cast<std::size_t>(g)]) {
                if (WildcardMatch(item, AsciiUpper(row.columns[kParamNumber]))) {
                    any = true;
                    break;
                }
            }
        }
        if (!any) {
            out.push_back(U16ToUtf8(item));
        }
    }
    return out;
}

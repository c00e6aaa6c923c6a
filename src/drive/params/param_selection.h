#pragma once
// A choice of parameters by number, as typed on a command line: "P1-05,P2-*".
// Each item is a parameter number or a pattern where '*' stands for any run of
// characters and '?' for one; letter case does not matter.

#include <string>
#include <string_view>
#include <vector>

#include "config/read_cfg_file.h"

class ParameterSelection {
public:
    // Empty items, or a list with no item at all, are refused (`error` says which).
    bool Parse(std::string_view list, std::string& error);

    bool Matches(std::u16string_view number) const;
    // Named by an item without a wildcard: that is how a row of the unit or the
    // line is picked on purpose.
    bool NamesExactly(std::u16string_view number) const;
    // Items that choose no row of the configuration, in their order.
    std::vector<std::string> Unmatched(const CReadCfgFile& cfg) const;

private:
    std::vector<std::u16string> items_;  // upper case
};

// '*' any run, '?' any one character; both sides compared as given.
bool WildcardMatch(std::u16string_view pattern, std::u16string_view text);

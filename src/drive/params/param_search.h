#pragma once
// Finding a parameter without knowing its group: the rows of all five tables
// whose number, name or any descriptive text holds the query.

#include <string_view>
#include <vector>

#include "config/read_cfg_file.h"
#include "drive/params/param_roles.h"

// Rows whose number, name or remark columns contain `query` (Latin letters in
// any case; other scripts as typed), P0 first. Blanks around the query do not
// count; an empty query finds nothing.
std::vector<ParameterRef> SearchParameters(const CReadCfgFile& cfg, std::u16string_view query);

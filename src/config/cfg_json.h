#pragma once
// The configuration lists as one JSON object, for `kelvaractl config dump`.

#include <string>
#include <string_view>

#include "config/read_cfg_file.h"

std::string ConfigToJson(const CReadCfgFile& cfg);

// A JSON string literal (quotes included) in UTF-8. Control characters and
// unpaired surrogates are written as \uXXXX escapes so the output stays valid.
std::string JsonString(std::u16string_view text);

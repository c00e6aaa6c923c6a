/*
 * Picks the configuration rows that name the drive's model and its software version.
 * FindDriveIdentity walks groups and rows in order and lets the first read-only match win, with
 * Contains and SaysAny doing the name matching. Nothing is read from a drive here; an address left
 * at -1 means no row matched.
 */
#include "drive/app/drive_identity.h"

#include <algorithm>
#include <cctype>

#include "drive/params/param_rules.h"

namespace {

bool Contains(const std::u16string& text, std::u16string_view word) {
    if (word.empty() || text.size() < word.size()) {
        return false;
    }
    // Latin letters compare without case; everything else as written.
    auto lower = [](char16_t c) {
        // std::tolower is defined only for unsigned char values and EOF, so wider code units must
        // not reach it.
        return c < 0x80 ? static_cast<char16_t>(std::tolower(static_cast<int>(c))) : c;
    };
    const auto it = std::search(text.begin(), text.end(), word.begin(), word.end(),
                                [&](char16_t a, char16_t b) { return lower(a) == lower(b); });
    return it != text.end();
}

bool SaysAny(const std::u16string& name, std::initializer_list<std::u16string_view> words) {
    return std::any_of(words.begin(), words.end(),
                       [&](std::u16string_view w) { return Contains(name, w); });
}

}  // namespace

DriveIdentityParameters FindDriveIdentity(const CReadCfgFile& cfg) {
    DriveIdentityParameters found;
    for (int group = 0; group < kParameterGroups; ++group) {
        const auto& table = cfg.parameterTables[static_cast<std::size_t>(group)];
        // A row at or past the stride would get an address of the next group.
        const int rows = std::min(static_cast<int>(table.size()), kParameterGroupStride);
        for (int row = 0; row < rows; ++row) {
            if (!IsReadOnlyParameter(cfg, group, row)) {
                continue;
            }
            const std::u16string name = cfg.GetParameterField(group, row, kParamName);
            const int address = kParameterGroupStride * group + row;
            // A name that says both goes to the model while that is still open, and the row is
            // then not tried as version.
            if (found.model.address < 0 && SaysAny(name, {u"型号", u"model"})) {
                found.model = {address, name};
            } else if (found.version.address < 0 && SaysAny(name, {u"版本", u"version"})) {
                found.version = {address, name};
            }
        }
    }
    return found;
}

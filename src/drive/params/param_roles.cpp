/*
 * Decides what a parameter row stands for, from marks in the configuration or, where the mark is
 * missing, from its name or address. Both role tests get their row through Row, so a group or row
 * outside the tables simply answers false. The remaining functions turn a parameter number into a
 * position and a position into a label.
 */
#include "drive/params/param_roles.h"

#include "base/text_util.h"
#include "drive/app/drive_identity.h"
#include "drive/params/param_rules.h"

namespace {

// The pointer leads into cfg's own table and is valid only as long as that table is unchanged.
const CReadCfgFile::_Parameter_Table* Row(const CReadCfgFile& cfg, int group, int row) {
    if (group < 0 || group >= kParameterGroups || row < 0) {
        return nullptr;
    }
    const auto& table = cfg.parameterTables[static_cast<std::size_t>(group)];
    return static_cast<std::size_t>(row) < table.size() ? &table[static_cast<std::size_t>(row)]
                                                        : nullptr;
}

bool NameHolds(const std::u16string& name, const CReadCfgFile& cfg, int text) {
    if (text < 0 || static_cast<std::size_t>(text) >= cfg.showScreenTexts.size()) {
        return false;
    }
    const std::u16string& word = cfg.showScreenTexts[static_cast<std::size_t>(text)];
    // Compares without regard to ASCII case. An empty word has to be excluded, because it would be
    // found in every name.
    return !word.empty() && AsciiUpper(name).find(AsciiUpper(word)) != std::u16string::npos;
}

}  // namespace

bool IsLineParameter(const CReadCfgFile& cfg, int group, int row) {
    const auto* r = Row(cfg, group, row);
    if (r == nullptr) {
        return false;
    }
    // The mark settles it at once; the name is searched for the configured station and baud rate
    // words only in rows without it.
    if (r->columns[1] == kLineRowMark) {
        return true;
    }
    const std::u16string& name = r->columns[kParamName];
    return NameHolds(name, cfg, kStationText) || NameHolds(name, cfg, kBaudRateText);
}

bool IsIdentityParameter(const CReadCfgFile& cfg, int group, int row) {
    const auto* r = Row(cfg, group, row);
    if (r == nullptr) {
        return false;
    }
    if (r->columns[1] == kIdentityRowMark) {
        return true;
    }
    const DriveIdentityParameters identity = FindDriveIdentity(cfg);
    // Gives the row as one number to compare with the identity addresses: row 3 of group 2 is
    // twice the stride plus 3.
    const int address = kParameterGroupStride * group + row;
    return address == identity.model.address || address == identity.version.address;
}

std::optional<ParameterRef> FindParameterByNumber(const CReadCfgFile& cfg,
                                                  std::u16string_view number) {
    const std::u16string wanted = AsciiUpper(number);
    for (int g = 0; g < kParameterGroups; ++g) {
        const auto& table = cfg.parameterTables[static_cast<std::size_t>(g)];
        for (std::size_t r = 0; r < table.size(); ++r) {
            // Case does not matter, so "p0-07" finds "P0-07". If a number occurs twice, the lowest
            // group and then the lowest row wins.
            if (AsciiUpper(table[r].columns[kParamNumber]) == wanted) {
                return ParameterRef{g, static_cast<int>(r)};
            }
        }
    }
    return std::nullopt;
}

std::u16string ParameterLabel(const CReadCfgFile& cfg, int group, int row) {
    return cfg.GetParameterField(group, row, kParamNumber) + u" " +
           cfg.GetParameterField(group, row, kParamName);
}

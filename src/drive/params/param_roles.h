#pragma once
// What a parameter row is to the machine beyond its limits: a row that names
// the unit (model, software version) or one that belongs to the unit's place
// on the line (station number, baud rate). A file from another unit is told by
// the first kind; the second kind is never carried from one drive to another
// unless someone picks it by name, because writing it cuts the link or makes
// two axes answer as one.

#include <optional>
#include <string>
#include <string_view>

#include "config/read_cfg_file.h"

struct ParameterRef {
    int group = 0;
    int row = 0;
    int Register() const { return 100 * group + row; }
    bool operator==(const ParameterRef&) const = default;
};

// Marks in the first spare column of a table row: "L" a row of the unit or the
// line, "I" an identity row.
inline constexpr char16_t kLineRowMark[] = u"L";
inline constexpr char16_t kIdentityRowMark[] = u"I";

// Show Screen texts that name the line settings on the communication page; a
// parameter whose name holds one of them is a line setting.
inline constexpr int kBaudRateText = 17;
inline constexpr int kStationText = 18;

// Marked "L", or named for the station number or the baud rate.
bool IsLineParameter(const CReadCfgFile& cfg, int group, int row);
// Marked "I", or the read-only row the configuration names as the drive's
// model or its software version.
bool IsIdentityParameter(const CReadCfgFile& cfg, int group, int row);

// The row the configuration numbers `number` ("P0-23", any letter case).
std::optional<ParameterRef> FindParameterByNumber(const CReadCfgFile& cfg,
                                                  std::u16string_view number);

// "P1-05 Name" of a row, for messages.
std::u16string ParameterLabel(const CReadCfgFile& cfg, int group, int row);

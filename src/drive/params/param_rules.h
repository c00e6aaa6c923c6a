#pragma once
// What a parameter row allows and how its values are judged: shared by the
// group grids and `kelvaractl params`, so both say the same thing about a value.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/param_word.h"
#include "config/read_cfg_file.h"
#include "drive/params/param_roles.h"

// Columns of a parameter table row that the program reads.
enum ParameterColumn {
    kParamAccess = 0,
    kParamNumber = 3,
    kParamName = 4,
    kParamRemark6 = 5,
    kParamMinimum = 6,
    kParamMaximum = 7,
    kParamRemark4 = 8,
    kParamRemark3 = 9,
    kParamRemark5 = 10,
    kParamRemark7 = 11,
};

inline constexpr int kParameterGroups = 5;
inline constexpr int kParameterGroupStride = 100;  // group g starts at register 100 * g

struct ParameterLimits {
    int minimum = 0;
    int maximum = 0;
};

enum class RangeVerdict { InRange, BelowMinimum, AboveMaximum, NotANumber };

// Only an access column of exactly "R" locks a row; error texts count as writable.
bool IsReadOnlyParameter(const CReadCfgFile& cfg, int group, int row);
ParameterLimits GetParameterLimits(const CReadCfgFile& cfg, int group, int row);

// A row's word as its number (unsigned where the limits need it, see
// base/param_word.h), and the number back as the word.
int ParameterValue(ParameterLimits limits, std::uint16_t word);
int ParameterValue(const CReadCfgFile& cfg, int group, int row, std::uint16_t word);
inline int ParameterValue(const CReadCfgFile& cfg, const ParameterRef& at, std::uint16_t word) {
    return ParameterValue(cfg, at.group, at.row, word);
}
inline std::uint16_t ParameterWord(long long value) {
    return ParameterValueWord(value);
}

// A typed cell text as the whole number it says: optional blanks, an optional
// sign, decimal digits, optional blanks; anything else is no number. The
// number is never cut to 16 bits, so 65636 stays 65636 (beyond the range of
// long long it saturates, still beyond every limit).
std::optional<long long> CellTextNumber(std::u16string_view text);
// Below is tested first, so limits with minimum > maximum report "below".
RangeVerdict CheckParameterRange(long long value, ParameterLimits limits);
// A typed cell text judged against a row's limits; `word` is the register
// word to write when the verdict is InRange.
RangeVerdict CheckCellText(std::u16string_view text, ParameterLimits limits, std::uint16_t& word);

// Messages for a value outside its limits: none, one, or both when the
// configuration's minimum exceeds its maximum (below first).
// `word` is the register word; it is read as the row's rule says.
std::vector<std::u16string> OutOfRangeMessages(const CReadCfgFile& cfg, int group, int row,
                                               std::uint16_t word);
// Every message of one group's image words (rows 0 .. count-1).
std::vector<std::u16string> GroupOutOfRangeList(const CReadCfgFile& cfg, int group, int count,
                                                std::span<const std::int16_t> groupWords);

// The seven lines of the remark box for one row, each ended by CR LF.
std::u16string RemarkBoxText(const CReadCfgFile& cfg, int group, int row);

// Background of a data row of the group grid.
enum class ParameterRowKind { ReadOnly, Plain, Decade };
ParameterRowKind GetParameterRowKind(const CReadCfgFile& cfg, int group, int row);

// Message boxes of a cell edit that is out of its limits.
inline constexpr char16_t kBelowMinimumText[] = u"所设数值小于该参数的最小值!";
inline constexpr char16_t kAboveMaximumText[] = u"所设数值大于该参数的最大值!";
inline constexpr char16_t kRangeErrorCaption[] = u"数据错误";
inline constexpr char16_t kNotANumberText[] = u"所设数值不是整数!";

/*
 * Turns the configuration's input and output tables into what an I/O page shows and checks, with
 * the side picking the table in each step. IoBitCount gives the number of bits to request, and
 * IoCheckStates then judges the bits that came back. For function allocation, IoFunctionItems
 * builds the choices, AssignIoFunctions finds the choice each allocated parameter holds, and
 * IoDuplicateMessage compares choices in that same numbering. Nothing is kept between calls:
 * results depend on the configuration and the values passed in.
 */
#include "drive/status/status_io.h"

#include <algorithm>

#include "base/register_map.h"
#include "base/text_util.h"
#include "link/modbus_link.h"

namespace {

// Modbus allows no more than this many bits in one read request.
constexpr int kMaxBitsPerRead = regmap::kMaxReadBits;

enum CheckColumn { kCheckStateIndex = 0, kCheckActiveValue = 2 };

std::u16string CheckField(const CReadCfgFile& cfg, IoSide side, int row, int column) {
    return side == IoSide::Input ? cfg.GetIOInputCheckField(row, column)
                                 : cfg.GetIOOutputCheckField(row, column);
}

}  // namespace

int IoMaxRows(IoSide side) {
    return side == IoSide::Input ? 9 : 6;
}

int IoCheckRows(const CReadCfgFile& cfg, IoSide side) {
    return static_cast<int>(side == IoSide::Input ? cfg.ioInputChecks.size()
                                                  : cfg.ioOutputChecks.size());
}

// Check rows beyond the side's maximum are dropped without a message, while too many allocation
// rows make AssignIoFunctions fail.
int IoShownRows(const CReadCfgFile& cfg, IoSide side) {
    return std::min(IoCheckRows(cfg, side), IoMaxRows(side));
}

// Looks at every check row, not just the shown ones. The search starts at the row count, so small
// indexes still give rows + 1 bits: four rows with indexes 0 to 3 give 5, and with a highest index
// of 12 they give 13.
int IoBitCount(const CReadCfgFile& cfg, IoSide side) {
    const int rows = IoCheckRows(cfg, side);
    int highest = rows;
    for (int k = 0; k < rows; ++k) {
        highest = std::max(highest, CfgToInt(CheckField(cfg, side, k, kCheckStateIndex)));
    }
    return std::min(highest + 1, kMaxBitsPerRead);
}

// One state per shown row, true when the row's bit equals its configured active value, so an
// active value of 0 lights the row on a cleared bit.
std::vector<bool> IoCheckStates(const CReadCfgFile& cfg, IoSide side,
                                const std::vector<std::uint8_t>& bits) {
    std::vector<bool> states;
    for (int k = 0; k < IoShownRows(cfg, side); ++k) {
        const int index = CfgToInt(CheckField(cfg, side, k, kCheckStateIndex));
        const int active = CfgToInt(CheckField(cfg, side, k, kCheckActiveValue));
        // An index outside the reply gives false whatever the active value; an empty reply
        // therefore turns all rows off.
        const bool inside = index >= 0 && static_cast<std::size_t>(index) < bits.size();
        states.push_back(inside && bits[static_cast<std::size_t>(index)] == active);
    }
    return states;
}

int IoFunctionCount(const CReadCfgFile& cfg, IoSide side) {
    return static_cast<int>(side == IoSide::Input ? cfg.inValues.size() : cfg.outValues.size());
}

// The general entry takes position 0, so function i sits at position i + 1 although its text
// begins with i.
std::vector<std::u16string> IoFunctionItems(const CReadCfgFile& cfg, IoSide side) {
    std::vector<std::u16string> items;
    items.push_back(side == IoSide::Input ? u"通用输入" : u"通用输出");
    for (int i = 0; i < IoFunctionCount(cfg, side); ++i) {
        items.push_back(FormatU16("%d - ", i) +
                        (side == IoSide::Input ? cfg.GetInValue(i) : cfg.GetOutValue(i)));
    }
    return items;
}

int IoAllocationRows(const CReadCfgFile& cfg, IoSide side) {
    return static_cast<int>(side == IoSide::Input ? cfg.inAllocations.size()
                                                  : cfg.outAllocations.size());
}

int IoAllocationAddress(const CReadCfgFile& cfg, IoSide side, int row) {
    // Without an allocation row the lookup's error text would convert to 0 and
    // send the function number to parameter 0.
    if (row < 0 || row >= IoAllocationRows(cfg, side)) {
        return -1;
    }
    return CfgToInt(side == IoSide::Input ? cfg.GetInAllocation(row) : cfg.GetOutAllocation(row));
}

// Checks both row counts first, then resolves inputs before outputs and stops at the first bad
// row. Selections accepted before that row stay in the result beside the error.
IoAssignment AssignIoFunctions(const CReadCfgFile& cfg,
                               const std::array<std::int16_t, kParamImageSize>& paramImage) {
    IoAssignment result;
    if (IoAllocationRows(cfg, IoSide::Input) > IoMaxRows(IoSide::Input)) {
        result.error = u"配置文件中IN配置项数过多，请设置成小于或等于9个";
        return result;
    }
    if (IoAllocationRows(cfg, IoSide::Output) > IoMaxRows(IoSide::Output)) {
        result.error = u"配置文件中OUT配置项数过度，请设置成小于或等于6个";
        return result;
    }
    for (const IoSide side : {IoSide::Input, IoSide::Output}) {
        const bool in = side == IoSide::Input;
        for (int k = 0; k < IoAllocationRows(cfg, side); ++k) {
            const int p = IoAllocationAddress(cfg, side, k);
            if (p < 0 || p >= kParamImageSize) {
                result.error = FormatU16(in ? "IN配置%d的地址不在驱动参数地址范围内!"
                                            : "OUT配置%d的地址不在驱动参数地址范围内!",
                                         k + 1);
                return result;
            }
            // Read as unsigned so that a stored -1 becomes 65535 and fails the count check; as a
            // signed value it would pass and select item 0.
            const int v = static_cast<std::uint16_t>(paramImage[static_cast<std::size_t>(p)]);
            if (v >= IoFunctionCount(cfg, side)) {
                result.error = FormatU16(
                    in ? "IN配置%d的值超过它的项数!" : "Out配置%d的值超过它的项数!", k + 1);
                return result;
            }
            // Shifted past the general entry: a parameter holding 3 selects item 4.
            result.selections.push_back({side, k, v + 1});
        }
    }
    return result;
}

// Item 0 and below may repeat. The row's own entry is skipped, and the first other match is
// reported with both rows counted from 1: for row 2, item 4 and selections 4, 2, 4 the message
// names 3 and 1.
std::u16string IoDuplicateMessage(IoSide side, int row, int item,
                                  const std::vector<int>& selections) {
    if (item <= 0) {
        return {};
    }
    for (std::size_t i = 0; i < selections.size(); ++i) {
        if (static_cast<int>(i) != row && selections[i] == item) {
            return FormatU16(side == IoSide::Input
                                 ? "当前输入检测列表%d与输入检测列表%d相同, 请重新设置!"
                                 : "当前输出检测列表%d与输出检测列表%d相同, 请重新设置!",
                             row + 1, static_cast<int>(i) + 1);
        }
    }
    return {};
}

std::u16string IoWriteFailureMessage(IoSide side, int address, const FailureCause& cause) {
    return Utf8ToU16(side == IoSide::Input ? "IN配置写入地址失败" : "Out配置值写入地址失败") +
           u"," + WriteFailureText(address, cause);
}

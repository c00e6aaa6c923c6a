#pragma once
// Digital inputs and outputs of the status page: how many bits to poll, which
// check boxes are lit, the function lists, the assignment read from group P4
// and the checks and messages around a function change.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "config/read_cfg_file.h"
#include "drive/app/failure_cause.h"

enum class IoSide { Input, Output };

// Boxes and lists on the page: nine inputs, six outputs.
int IoMaxRows(IoSide side);
// Configured check rows, and those of them that have a box on the page.
int IoCheckRows(const CReadCfgFile& cfg, IoSide side);
int IoShownRows(const CReadCfgFile& cfg, IoSide side);

// Number of discrete inputs (coils) to read from address 0: enough to cover every
// row's state index and never fewer than the rows. Capped at what one request
// can carry; a row beyond the cap then simply shows as inactive.
int IoBitCount(const CReadCfgFile& cfg, IoSide side);

// Box k is lit when bit `stateIndex` of row k equals the row's active value.
// One entry per shown row.
std::vector<bool> IoCheckStates(const CReadCfgFile& cfg, IoSide side,
                                const std::vector<std::uint8_t>& bits);

// "通用输入" / "通用输出", then "i - name" for every configured function i. Item
// j >= 1 stands for function number j - 1; item 0 is never written.
std::vector<std::u16string> IoFunctionItems(const CReadCfgFile& cfg, IoSide side);
int IoFunctionCount(const CReadCfgFile& cfg, IoSide side);

// The parameter register that holds the function of row k; -1 for a row without
// an allocation row.
int IoAllocationRows(const CReadCfgFile& cfg, IoSide side);
int IoAllocationAddress(const CReadCfgFile& cfg, IoSide side, int row);
inline constexpr int kParamImageSize = 500;

struct IoSelection {
    IoSide side;
    int row;
    int item;  // list item to select
};

// Selections to make from the parameter image, in order; `error` names the first
// configuration fault, at which the assignment stopped (the selections before it
// stand). Caption "Error".
struct IoAssignment {
    std::vector<IoSelection> selections;
    std::u16string error;
};
IoAssignment AssignIoFunctions(const CReadCfgFile& cfg,
                               const std::array<std::int16_t, kParamImageSize>& paramImage);

// After list `row` changed to `item`: the message when another list of the same
// side already has that item (the changed list then goes back to item 0), else
// empty. `selections` holds every list's current item, -1 for an empty list.
std::u16string IoDuplicateMessage(IoSide side, int row, int item,
                                  const std::vector<int>& selections);

// The message of a function write that failed after its attempts.
std::u16string IoWriteFailureMessage(IoSide side, int address, const FailureCause& cause);

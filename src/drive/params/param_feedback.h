#pragma once
// What the parameter page says after a cell write.

#include <cstdint>
#include <optional>
#include <string>

#include "config/read_cfg_file.h"

// "P0-07 刚性等级: 已写入 300 Hz, 读回 300 Hz" when the drive holds what was
// typed; "P0-07 刚性等级: 写入 300 Hz, 驱动器保持 250 Hz" when it holds another
// value; "..., 未能读回" when the read after the write failed. The unit is the
// row's own, left out when it has none.
std::u16string CellWriteReport(const CReadCfgFile& cfg, int group, int row, std::int16_t typed,
                               std::optional<std::int16_t> held);

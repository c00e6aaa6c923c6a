#pragma once
// The alarm text of the status page, composed from the configured alarm rows.

#include <cstdint>
#include <optional>
#include <string>

#include "config/read_cfg_file.h"
#include "drive/status/status_values.h"

// Three lines, each ended by CR LF: Show Screen texts 129, 130 and 131 followed by
// the code and the matching row's two texts. An unknown code shows the code
// itself with row 0's second text in both places.
std::u16string AlarmText(const CReadCfgFile& cfg, std::uint16_t code);

// The name the configuration gives `code` (the first text of its row); empty
// when no row has that code.
std::u16string AlarmName(const CReadCfgFile& cfg, std::uint16_t code);

// What the status bar shows while the drive reports `code`: "报警 6 位置偏差过大",
// the code alone when the configuration does not name it.
std::u16string AlarmBarText(const CReadCfgFile& cfg, std::uint16_t code);

// The alarm word of the polled image.
std::uint16_t AlarmCode(const StateImage& image);

// Redraws the alarm text only when the code changes.
class AlarmTextTracker {
public:
    // The new text, or nothing when the code is the one already shown.
    std::optional<std::u16string> Update(const CReadCfgFile& cfg, std::uint16_t code);

private:
    // Empty until the first text: a drive that reports 0xFFFF from the start
    // must still get its text rather than an empty box.
    std::optional<std::uint16_t> shown_;
};

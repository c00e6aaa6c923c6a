#pragma once
// What a recording read from a *.kvw file may bring onto the waveform page. The
// file carries page values that the user never typed here (a sample period the
// page later writes to the drive among them), so they must pass the same
// ranges as typed ones before anything is applied.

#include <cstddef>
#include <optional>
#include <string>

#include "drive/waveform/waveform_file.h"
#include "drive/waveform/waveform_rules.h"

inline constexpr int kMaxScrollStep = 1000;

// The page's ranges for the values of a recording.
struct RecordingPageRanges {
    int maxXPointsPerDivision = 0;
    int maxWindowPoints = 0;
};

// The first page value of `f` outside its range; nothing when all fit. The
// data-rate rule is not applied: it guards the drive, and a start applies it,
// so a recording opens for examination at any baud rate and without a drive.
std::optional<std::u16string> RecordingValuesRefusal(const WaveformFile& f,
                                                     const RecordingPageRanges& ranges);

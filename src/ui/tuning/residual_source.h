#pragma once
// The samples the vibration page's assistant reads the residual vibration
// from: one channel of the waveform page's recording, between its scope
// cursors when both are set, otherwise the last second recorded (the time
// after the last move stopped, when the recording ends at rest).

#include <optional>
#include <vector>

class WaveformPage;

struct RecordedRun {
    std::vector<double> values;
    double periodSeconds = 0.0;
};

// `channel` 0..3; nothing when that line holds too few samples.
std::optional<RecordedRun> RecordedRunOf(WaveformPage& page, int channel);

#pragma once
// A recording made without the page (kelvaractl record): channels named by the
// configuration or given as @ADDR:TYPE, the values collected per channel, and
// their CSV and waveform-file forms.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/read_cfg_file.h"
#include "drive/waveform/waveform_file.h"
#include "drive/waveform/waveform_rules.h"

struct RecordChannel {
    std::string name;  // as given on the command line (UTF-8)
    int address = 0;
    int type = kTypeUint16;
    int variableRow = -1;  // row of the configuration's recordable variables, -1 for @ADDR
};

// "name" of a recordable variable, or "@ADDR:TYPE" (TYPE one of the four type
// texts). Nothing, with `error` set, when the text names no usable channel.
std::optional<RecordChannel> ParseRecordChannel(const std::string& text, const CReadCfgFile& cfg,
                                                std::string& error);

struct Recording {
    int period = 1;
    std::vector<RecordChannel> channels;  // channel k is channels[k]
    std::array<std::vector<std::int64_t>, kChannelCount> values;

    ChannelSetup Setup() const;
    void Add(const DecodedSample& sample);
};

// Header "time_ms,<names>" and one row per sample instant; the instant i (from
// 0) lies at (i + 1) x period ms, as on the graph. A channel that has no value
// for the last instants (the recording stopped mid-frame) leaves its cells empty.
std::string RecordingCsv(const Recording& recording);

// The page's display defaults with the newest 100 000 points of each channel,
// the view following the newest data as after a stop.
WaveformFile RecordingToWaveformFile(const Recording& recording);

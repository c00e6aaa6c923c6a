#pragma once
// A recording as the scope tools see it: the shown channels with their names,
// units and scale from the configuration, values already in the channel's unit,
// and the texts both the page's export and kelvaractl write from it.

#include <cstddef>
#include <string>
#include <vector>

#include "config/read_cfg_file.h"
#include "drive/waveform/waveform_file.h"
#include "math/signal_stats.h"
#include "math/step_response.h"

struct ScopeChannel {
    int number = 1;    // 1 to 4
    std::string name;  // UTF-8
    std::string unit;  // may be empty
    double scale = 1.0;
    std::vector<double> values;  // scaled; index i lies at (i + 1) x period ms
};

struct ScopeRecording {
    double period = 1.0;  // ms between samples
    std::vector<ScopeChannel> channels;
};

// Name, unit and scale of the recordable variable at `row` (the configuration's
// unit and scale columns after the name); "CH<number>", no unit and 1 when the
// row is missing or the configuration is not given.
ScopeChannel DescribeChannel(const CReadCfgFile* cfg, int row, int number);

// The visible lines of a recording, with the channel descriptions of `cfg`.
ScopeRecording ScopeRecordingFromFile(const WaveformFile& file, const CReadCfgFile* cfg);

struct SampleRange {
    std::size_t first = 0;
    std::size_t end = 0;  // exclusive
    std::size_t size() const { return end > first ? end - first : 0; }
};
// Indexes of the samples whose time lies in [fromMs, toMs] out of `count`.
SampleRange SamplesBetween(double fromMs, double toMs, double period, std::size_t count);

// Plain decimal with at most six decimals, trailing zeros dropped.
std::string FormatPlain(double v);

// Header "time_ms" then "name [unit]" (or "name") per channel; one row per
// sample time in [fromMs, toMs]; a channel without a value at a time leaves
// its cell empty.
std::string ScopeCsv(const ScopeRecording& rec, double fromMs, double toMs);

struct ChannelMeasurement {
    SignalStats stats;
    DominantTone tone;
};
ChannelMeasurement MeasureChannel(const ScopeChannel& channel, double period, double fromMs,
                                  double toMs);
// "name [unit]", or the name alone: how the CSV's header names a channel.
std::string ChannelTitle(const ScopeChannel& channel);
// One line per channel: its title, min, max, pp, mean, rms, hz, tab-separated;
// hz is 0 when no tone is found, every figure is empty for a channel without
// samples. The title is the channel's name unless `title` says otherwise.
using ChannelTitleFn = std::string (*)(const ScopeChannel& channel);
std::string ScopeStatsText(const ScopeRecording& rec, double fromMs, double toMs,
                           ChannelTitleFn title = nullptr);

// Step response over [fromMs, toMs]; times of the result are absolute ms of
// the recording's time axis (not from the start of the range).
StepResponse ChannelStep(const ScopeChannel& channel, double period, double fromMs, double toMs);
std::string StepResponseText(const StepResponse& r, const std::string& unit);

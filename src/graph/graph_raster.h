#pragma once
// The push graph drawn without the GUI toolkit, for kelvaractl: background,
// frame, dotted grid and lines at the pixels the window draws them, from the
// same model and segment builder. Text (axis labels) is left out.

#include <cstdint>
#include <vector>

#include "drive/waveform/waveform_file.h"
#include "graph/push_graph_model.h"

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // rows top to bottom, 3 bytes a pixel
};

RgbImage RasterizePushGraph(PushGraphModel& graph, int width, int height);

// A recording's graph as the page shows it after opening the file, at the
// given size, encoded as PNG.
std::vector<std::uint8_t> RenderRecordingPng(const WaveformFile& file, int width, int height);

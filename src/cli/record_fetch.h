#pragma once
// The fetch loop of `kelvaractl record`: fetches the drive's samples into a
// recording stream until the recording's time is up, sizes the gaps of failed
// fetches from the drive's clock, and after the stop fetches what is left.

#include <chrono>

#include "cli/cli_progress.h"
#include "drive/waveform/recording_stream.h"
#include "drive/waveform/sampling_session.h"
#include "link/modbus_link.h"

struct FetchOutcome {
    bool deviceLost = false;
    bool driveSilent = false;
    int failedFetches = 0;
    int estimatedGaps = 0;  // gaps whose size the host's clock could not pin down
    double endedAfterMs = 0;
};

// Fetches until `end`, an interrupt, a lost device or a drive that stopped
// answering. A failed fetch opens a gap in the stream; the first fetch after
// it that empties the drive's buffer says how many instants went with it. A
// gap still open at `end` is closed by fetching on: the stop that follows may
// itself need several attempts, each after a wait for a late reply, and when
// the drive took it is then known only to within seconds, which cannot size a
// gap to one instant.
FetchOutcome Collect(LinkPort* ctx, const Recording& recording, RecordingStream& stream,
                     GapClock& clock, GapClock::Clock::time_point setupSent,
                     std::chrono::steady_clock::time_point end, bool triggerMode, double windowMs,
                     ProgressLine& progress);

// When the drive took the stop: sent and answered around its handling.
struct StopWindow {
    GapClock::Clock::time_point sent;
    GapClock::Clock::time_point answered;
};

// Frames collected before the stop are still fetched; an empty reply ends
// it. A gap still open then closes with what the drive must have taken until
// the stop (an estimate when the clock cannot pin it to one instant, counted
// in `estimatedGaps`). True when the samples of a failed tail fetch were lost.
bool FetchTail(LinkPort* ctx, const Recording& recording, RecordingStream& stream,
               const GapClock& clock, const StopWindow& stop, int& estimatedGaps);

#include "cli/record_fetch.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "drive/waveform/scope_recording.h"
#include "drive/waveform/waveform_rules.h"
#include "link/modbus_link.h"

namespace {

// A drive that answers no fetch for this long, and no fetch of this many in a
// row, is taken as gone for good. The count keeps a drive whose late replies
// the link waits out (up to seconds before every request) from being given up
// after a fetch or two.
constexpr auto kSilentDriveLimit = std::chrono::seconds(5);
constexpr int kSilentDriveFetches = 8;

// True when a fetch of `n` words left room for another frame: the drive's
// buffer was empty after it.
bool Drained(int n, const ChannelSetup& setup) {
    return n + std::max(BytesPerInstant(setup) / 2, 1) <= kSampleBufferWords;
}

// "42 %" of the recording's time, or that the trigger is still awaited.
void ShowProgress(ProgressLine& progress, const RecordingStream& stream, bool triggerMode,
                  int period, double windowMs) {
    if (triggerMode && !stream.Triggered()) {
        progress.ShowText("waiting for the trigger, " +
                          FormatPlain(static_cast<double>(stream.NextInstant()) * period / 1000.0) +
                          " s sampled");
        return;
    }
    const double recordedMs = static_cast<double>(stream.RowsWritten()) * period;
    const double share = windowMs > 0 ? std::min(recordedMs / windowMs, 1.0) : 1.0;
    progress.Show(static_cast<int>(share * 100.0));
}

}  // namespace

FetchOutcome Collect(LinkPort* ctx, const Recording& recording, RecordingStream& stream,
                     GapClock& clock, GapClock::Clock::time_point setupSent,
                     std::chrono::steady_clock::time_point end, bool triggerMode, double windowMs,
                     ProgressLine& progress) {
    using Clock = std::chrono::steady_clock;
    // Fetches, and time, that may pass while a gap's size is not yet known to
    // one instant; at a 1 ms period a request alone spans more than that. On a
    // loaded machine a request is often held up on the host and pins nothing
    // down: the time lets enough of them through to find one that does.
    constexpr int kResolveAttempts = 20;
    constexpr auto kResolveTime = std::chrono::seconds(1);
    const ChannelSetup setup = recording.Setup();
    std::array<std::uint16_t, kSampleBufferWords> buffer{};
    std::vector<DecodedSample> batch;
    FetchOutcome outcome;
    auto lastAnswer = Clock::now();
    auto nextShow = lastAnswer;
    int unresolved = 0;
    Clock::time_point firstUnresolved{};
    int failedInARow = 0;
    while (!InterruptScope::Requested() && (Clock::now() < end || stream.GapOpen()) &&
           !stream.WindowFull()) {
        const auto sent = Clock::now();
        const int n = ReadSampleBlock(ctx, buffer.data(), kSampleBufferWords);
        const auto answered = Clock::now();
        if (answered >= nextShow) {
            nextShow = answered + std::chrono::milliseconds(250);
            ShowProgress(progress, stream, triggerMode, recording.period, windowMs);
        }
        if (n < 0) {
            ++outcome.failedFetches;
            stream.MarkGap();
            if (LinkLost(ctx)) {
                outcome.deviceLost = true;
                break;
            }
            ++failedInARow;
            if (answered - lastAnswer > kSilentDriveLimit && failedInARow >= kSilentDriveFetches) {
                outcome.driveSilent = true;
                break;
            }
            continue;
        }
        lastAnswer = answered;
        failedInARow = 0;
        batch.clear();
        DecodeSampleWords(buffer.data(), n, setup, batch);
        stream.Add(batch);
        if (!Drained(n, setup)) {
            continue;
        }
        if (!stream.GapOpen()) {
            clock.Calibrate(sent, answered, stream.NextInstant());
            continue;
        }
        auto instants = clock.InstantsAt(sent, answered);
        if (!instants) {
            if (unresolved++ == 0) {
                firstUnresolved = answered;
            }
            if (unresolved < kResolveAttempts || answered - firstUnresolved < kResolveTime) {
                continue;
            }
        }
        const bool estimated = !instants;
        if (!instants) {
            instants = clock.LikelyInstantsAt(sent, answered);
        }
        unresolved = 0;
        const std::uint64_t counted = stream.NextInstant() + stream.HeldRows();
        const std::uint64_t lost = *instants > counted ? *instants - counted : 0;
        const auto at = static_cast<double>((stream.NextInstant() + 1) * recording.period);
        progress.End();
        std::fprintf(stderr, "kelvaractl record: gap after %.3f s: %llu sample instants lost%s\n",
                     at / 1000.0, static_cast<unsigned long long>(lost),
                     estimated ? " (an estimate: the rows from there on may lie an instant or "
                                 "two off)"
                               : "");
        outcome.estimatedGaps += estimated ? 1 : 0;
        stream.ResumeAfterGap(lost);
        clock.Calibrate(sent, answered, stream.NextInstant());
    }
    outcome.endedAfterMs =
        std::chrono::duration<double, std::milli>(Clock::now() - setupSent).count();
    return outcome;
}

bool FetchTail(LinkPort* ctx, const Recording& recording, RecordingStream& stream,
               const GapClock& clock, const StopWindow& stop, int& estimatedGaps) {
    const ChannelSetup setup = recording.Setup();
    std::array<std::uint16_t, kSampleBufferWords> buffer{};
    std::vector<DecodedSample> batch;
    for (;;) {
        const int n = ReadSampleBlock(ctx, buffer.data(), kSampleBufferWords);
        if (n < 0) {
            return true;
        }
        if (n == 0) {
            if (stream.GapOpen()) {
                auto instants = clock.InstantsAt(stop.sent, stop.answered);
                if (!instants) {
                    instants = clock.LikelyInstantsAt(stop.sent, stop.answered);
                    ++estimatedGaps;
                }
                const std::uint64_t counted = stream.NextInstant() + stream.HeldRows();
                stream.ResumeAfterGap(*instants > counted ? *instants - counted : 0);
            }
            return false;
        }
        batch.clear();
        DecodeSampleWords(buffer.data(), n, setup, batch);
        stream.Add(batch);
    }
}

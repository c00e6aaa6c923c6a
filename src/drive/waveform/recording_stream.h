#pragma once
// A recording made without the page, kept as it comes: rows go to the CSV
// file while the recording runs, so a day at 1 ms never sits in memory; only
// the newest points of each channel stay for the waveform file. The CSV grows
// under a temporary name in its target folder and takes its name at Finish,
// so a failed run never destroys an earlier file of that name.
//
// Rows are sample instants on the drive's clock: row r of the file lies at
// (instant + 1) x period ms. A fetch whose reply was lost takes its samples
// with it; the rows after such a gap skip the instants that were lost (see
// GapClock), so the time column stays true instead of closing up.

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/atomic_file.h"
#include "drive/waveform/sampling_session.h"
#include "math/sample_trigger.h"

class RecordingStream {
public:
    explicit RecordingStream(Recording layout);
    RecordingStream(const RecordingStream&) = delete;
    RecordingStream& operator=(const RecordingStream&) = delete;

    // Starts the CSV (header written); false with `error` when the temporary
    // file cannot be created. Without it, rows are only counted.
    bool OpenCsv(const std::filesystem::path& path, std::string& error);
    // The same CSV, written to `out` as it grows (a pipe, the terminal).
    void StreamCsv(std::FILE* out);

    // Keeps rows back until the values of `channel` (times `scale`, in the
    // channel's unit) meet `settings`' condition; then the window of
    // `settings.windowPoints` instants, `preSamples()` of them before the
    // event, is what the file and the waveform file get. The time column
    // starts at the window's first instant. Rows around a gap whose lost
    // instants are known to be more than none do not make one window: the
    // pre-trigger share starts again after it.
    void SetTrigger(const TriggerSettings& settings, std::size_t channel, double scale);
    bool Triggered() const { return windowFirst_.has_value(); }
    // The trigger's window is complete; later values are dropped.
    bool WindowFull() const;
    // Instants the drive took before the window began.
    std::uint64_t InstantsBeforeWindow() const { return windowFirst_.value_or(nextInstant_); }
    // Rows of the window before the one that met the condition.
    std::uint64_t TriggerRows() const { return triggerRows_; }

    // The values of one fetch, in decoding order.
    void Add(const std::vector<DecodedSample>& batch);
    // A fetch failed: rows from now on wait until ResumeAfterGap says where
    // they lie. A row cut short by the gap is written with its empty cells.
    void MarkGap();
    bool GapOpen() const { return gapOpen_; }
    // The rows held since MarkGap lie `lostInstants` later than they would
    // have without the gap; they are written now.
    void ResumeAfterGap(std::uint64_t lostInstants);

    // The instant of the next row to be written (rows written plus instants lost).
    std::uint64_t NextInstant() const { return nextInstant_; }
    // Complete rows waiting (while a gap is open).
    std::uint64_t HeldRows() const;
    std::uint64_t RowsWritten() const { return rowsWritten_; }
    std::uint64_t InstantsLost() const { return instantsLost_; }

    // Writes what is left (an unfinished last row with empty cells) and gives
    // the CSV its name. False with `error` on a write or rename failure; the
    // temporary file is removed then.
    bool Finish(std::string& error);

    // The newest points, for the waveform file (gaps close up there).
    WaveformFile ToWaveformFile() const;

private:
    using Row = std::array<std::optional<std::int64_t>, kChannelCount>;
    void WriteCompleteRows(bool includePartial);
    // A row of instant `instant` through the trigger (when set) to the file.
    void TakeRow(std::uint64_t instant, const Row& row);
    void EmitRow(std::uint64_t instant, const Row& row);
    void FlushBuffer();

    Recording layout_;  // channels and period; its values stay empty
    std::array<std::deque<std::int64_t>, kChannelCount> newest_;
    std::vector<std::size_t> active_;  // channels that receive values (address != 0)
    std::vector<std::deque<std::int64_t>> pending_;
    bool gapOpen_ = false;
    std::uint64_t nextInstant_ = 0;
    std::uint64_t rowsWritten_ = 0;
    std::uint64_t instantsLost_ = 0;
    std::unique_ptr<AtomicFileWriter> csv_;
    std::FILE* csvOut_ = nullptr;  // instead of csv_
    std::string buffer_;           // rows not yet handed to the file

    std::optional<SampleTrigger> trigger_;
    std::size_t triggerChannel_ = 0;
    double triggerScale_ = 1.0;
    std::deque<std::pair<std::uint64_t, Row>> preRows_;  // newest rows before the event
    std::optional<std::uint64_t> windowFirst_;           // instant of the window's first row
    std::uint64_t triggerRows_ = 0;
};

// Counts the instants lost with failed fetches from the host's clock. The
// drive takes one frame per period from its own start; a reply that left room
// for another frame emptied the drive's buffer, so the rows so far are the
// instants due when the drive handled that request, which happened between
// sending it and receiving its reply. Every such fetch narrows down when the
// drive started; a late fetch's interval is wide but never wrong, so a slow
// request cannot mislead the estimate, it only delays it.
class GapClock {
public:
    using Clock = std::chrono::steady_clock;
    // The drive started when it handled the set-up write, sent and answered then.
    GapClock(Clock::time_point setupSent, Clock::time_point setupAnswered, int periodMs);

    // A fetch sent at `sent` and answered at `answered` emptied the buffer,
    // with `instants` rows (and lost instants) recorded so far.
    void Calibrate(Clock::time_point sent, Clock::time_point answered, std::uint64_t instants);
    // The instants the drive had taken when it handled a fetch sent and
    // answered then, or nothing while that is not known to one instant.
    std::optional<std::uint64_t> InstantsAt(Clock::time_point sent,
                                            Clock::time_point answered) const;
    // The same, the middle of what it may be (when waiting longer is no use).
    std::uint64_t LikelyInstantsAt(Clock::time_point sent, Clock::time_point answered) const;

private:
    // Bounds on the drive's start, from the current and the previous block of
    // fetches, so a slow drift between the clocks is followed.
    std::pair<double, double> StartBounds() const;
    double Ms(Clock::time_point t) const;

    double periodMs_;
    Clock::time_point epoch_;  // the set-up's sending; bounds are ms after it
    double blockLow_ = 0;
    double blockHigh_;
    double previousLow_ = -std::numeric_limits<double>::infinity();
    double previousHigh_ = std::numeric_limits<double>::infinity();
    int blockCount_ = 0;
};

/*
 * Builds rows from per-channel samples and keeps the newest values for a waveform file while
 * streaming rows as CSV. Add queues samples, WriteCompleteRows numbers each row with nextInstant_,
 * TakeRow applies the optional trigger window and EmitRow stores the result. The CSV target
 * belongs before the first Add, because opening it replaces the buffer with the header, and Finish
 * comes last. GapClock separately estimates how many sampling instants have passed, from host
 * times around requests.
 */
#include "drive/waveform/recording_stream.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

namespace {

// The waveform file keeps as many points per channel as the page's graph.
constexpr std::size_t kNewestPoints = 100000;
// Rows are handed to the file in pieces of about this size.
constexpr std::size_t kFlushBytes = 64 * 1024;
// Fetches per calibration block: the offset is the least of the last two
// blocks, so it follows a slow drift between the two clocks.
constexpr int kCalibrationBlock = 512;

}  // namespace

// Only the layout is kept; ToWaveformFile fills the values again from newest_.
RecordingStream::RecordingStream(Recording layout) : layout_(std::move(layout)) {
    for (auto& v : layout_.values) {
        v.clear();
    }
    pending_.resize(layout_.channels.size());
    for (std::size_t k = 0; k < layout_.channels.size() && k < kChannelCount; ++k) {
        if (layout_.channels[k].address != 0) {
            active_.push_back(k);  // switched-off channels never receive a value
        }
    }
}

bool RecordingStream::OpenCsv(const std::filesystem::path& path, std::string& error) {
    csv_ = std::make_unique<AtomicFileWriter>(path);
    if (!csv_->Ok()) {
        error = csv_->Error();
        csv_.reset();
        return false;
    }
    buffer_ = "time_ms";
    for (const auto& ch : layout_.channels) {
        buffer_ += "," + ch.name;
    }
    buffer_ += "\n";
    return true;
}

// The buffer is emptied whether or not the write succeeded, so memory stays bounded; Finish
// reports the failure.
void RecordingStream::FlushBuffer() {
    if (csv_ != nullptr && !buffer_.empty()) {
        csv_->Write(buffer_);  // a failure stays with the writer until Finish
    }
    if (csvOut_ != nullptr && !buffer_.empty()) {
        std::fwrite(buffer_.data(), 1, buffer_.size(), csvOut_);
        std::fflush(csvOut_);
    }
    buffer_.clear();
}

void RecordingStream::StreamCsv(std::FILE* out) {
    csvOut_ = out;
    buffer_ = "time_ms";
    for (const auto& ch : layout_.channels) {
        buffer_ += "," + ch.name;
    }
    buffer_ += "\n";
}

void RecordingStream::SetTrigger(const TriggerSettings& settings, std::size_t channel,
                                 double scale) {
    TriggerSettings single = settings;
    // Single mode whatever the settings say, because windowFirst_ is set once and only one window
    // is kept.
    single.mode = TriggerMode::Single;
    trigger_.emplace(single);
    triggerChannel_ = channel;
    triggerScale_ = scale;
    preRows_.clear();
    windowFirst_.reset();
}

bool RecordingStream::WindowFull() const {
    // Lost instants count too, as nextInstant_ skips over them. A window of 500 points from
    // instant 120 is full when nextInstant_ reaches 620.
    return trigger_ && windowFirst_ &&
           nextInstant_ - *windowFirst_ >= trigger_->settings().windowPoints;
}

void RecordingStream::Add(const std::vector<DecodedSample>& batch) {
    for (const auto& s : batch) {
        if (s.channel < 0 || static_cast<std::size_t>(s.channel) >= pending_.size()) {
            continue;
        }
        pending_[static_cast<std::size_t>(s.channel)].push_back(s.value);
    }
    // While a gap is open the samples only queue up: their instants are unknown until
    // ResumeAfterGap gives the lost count.
    if (!gapOpen_) {
        WriteCompleteRows(false);
    }
}

void RecordingStream::MarkGap() {
    if (!gapOpen_) {
        // Incomplete rows go out now, or their values would be paired with samples from after the
        // gap. A second call must not do this to samples queued since the first.
        WriteCompleteRows(true);
        gapOpen_ = true;
    }
}

void RecordingStream::ResumeAfterGap(std::uint64_t lostInstants) {
    gapOpen_ = false;
    if (trigger_ && !windowFirst_ && lostInstants > 0) {
        // The rows before the gap and after it are no one stretch of time.
        preRows_.clear();
        trigger_->Restart(trigger_->settings());
    }
    // Must come before the queued rows are written: with nextInstant_ at 40 and 7 instants lost,
    // the next row is 47.
    nextInstant_ += lostInstants;
    instantsLost_ += lostInstants;
    WriteCompleteRows(false);
}

std::uint64_t RecordingStream::HeldRows() const {
    // SIZE_MAX is the start value of the minimum; without active channels it would be returned as
    // the count, hence the 0.
    std::size_t rows = active_.empty() ? 0 : SIZE_MAX;
    for (std::size_t k : active_) {
        rows = std::min(rows, pending_[k].size());
    }
    return rows;
}

void RecordingStream::WriteCompleteRows(bool includePartial) {
    for (;;) {
        bool any = false;
        bool all = !active_.empty();
        for (std::size_t k : active_) {
            any = any || !pending_[k].empty();
            all = all && !pending_[k].empty();
        }
        // With 3 values queued in one active channel and 2 in another, two rows are written;
        // includePartial adds a third with an empty cell.
        if (!all && !(includePartial && any)) {
            return;
        }
        Row row;
        for (std::size_t k = 0; k < pending_.size() && k < kChannelCount; ++k) {
            if (!pending_[k].empty()) {
                row[k] = pending_[k].front();
                pending_[k].pop_front();
            }
        }
        TakeRow(nextInstant_++, row);
    }
}

void RecordingStream::TakeRow(std::uint64_t instant, const Row& row) {
    if (!trigger_) {
        EmitRow(instant, row);
        return;
    }
    if (windowFirst_) {
        if (instant - *windowFirst_ < trigger_->settings().windowPoints) {
            EmitRow(instant, row);
        }
        return;
    }
    const auto& value = row[triggerChannel_];
    preRows_.emplace_back(instant, row);
    // Holds the pre-trigger share plus the current row, which may turn out to be the event.
    if (preRows_.size() > trigger_->preSamples() + 1) {
        preRows_.pop_front();
    }
    // A row without a value in the trigger channel is pushed as NaN, so the trigger still gets one
    // sample per row.
    trigger_->Push(value ? static_cast<double>(*value) * triggerScale_
                         : std::numeric_limits<double>::quiet_NaN());
    if (!trigger_->pendingTrigger()) {
        return;
    }
    // The trigger is armed only once its pre-trigger share has passed since
    // the last start, so the rows kept are exactly that share and the event.
    windowFirst_ = preRows_.front().first;
    triggerRows_ = preRows_.back().first - preRows_.front().first;
    for (const auto& [at, kept] : preRows_) {
        EmitRow(at, kept);
    }
    preRows_.clear();
}

void RecordingStream::EmitRow(std::uint64_t instant, const Row& row) {
    for (std::size_t k = 0; k < kChannelCount; ++k) {
        if (row[k]) {
            auto& newest = newest_[k];
            newest.push_back(*row[k]);
            if (newest.size() > kNewestPoints) {
                newest.pop_front();
            }
        }
    }
    if (csv_ != nullptr || csvOut_ != nullptr) {
        const auto period = static_cast<std::uint64_t>(layout_.period);
        // Times count from the window's first row, or from instant 0 without a trigger, and start
        // at one period: with a period of 2, the fifth instant gets 10.
        buffer_ += std::to_string((instant - windowFirst_.value_or(0) + 1) * period);
        for (std::size_t k = 0; k < pending_.size() && k < kChannelCount; ++k) {
            buffer_ += ',';
            if (row[k]) {
                buffer_ += std::to_string(*row[k]);
            }
        }
        buffer_ += '\n';
        if (buffer_.size() >= kFlushBytes) {
            FlushBuffer();
        }
    }
    ++rowsWritten_;
}

bool RecordingStream::Finish(std::string& error) {
    // A gap still open is closed without counting lost instants, and the queued rows follow
    // directly.
    gapOpen_ = false;
    WriteCompleteRows(true);
    if (csvOut_ != nullptr) {
        FlushBuffer();
        if (std::ferror(csvOut_) != 0) {
            error = "the CSV could not be written to the output";
            return false;
        }
        return true;
    }
    if (csv_ == nullptr) {
        return true;
    }
    FlushBuffer();
    // The file is complete only after Commit; the writer is then dropped on failure as well as
    // success.
    const bool ok = csv_->Commit();
    if (!ok) {
        error = csv_->Error();
    }
    csv_.reset();
    return ok;
}

WaveformFile RecordingStream::ToWaveformFile() const {
    Recording r = layout_;
    for (std::size_t k = 0; k < kChannelCount; ++k) {
        r.values[k].assign(newest_[k].begin(), newest_[k].end());
    }
    return RecordingToWaveformFile(r);
}

// Times are milliseconds since setupSent. The start cannot be later than the setup's answer, which
// gives the first upper bound. A period below 1 becomes 1, as it is a divisor later.
GapClock::GapClock(Clock::time_point setupSent, Clock::time_point setupAnswered, int periodMs)
    : periodMs_(periodMs > 0 ? periodMs : 1), epoch_(setupSent), blockHigh_(Ms(setupAnswered)) {}

double GapClock::Ms(Clock::time_point t) const {
    return std::chrono::duration<double, std::milli>(t - epoch_).count();
}

void GapClock::Calibrate(Clock::time_point sent, Clock::time_point answered,
                         std::uint64_t instants) {
    // Handled at h in [sent, answered] with floor((h - start) / period) ==
    // instants: start lies in (sent - (instants + 1) period, answered - instants period].
    const double n = static_cast<double>(instants);
    // Each fetch can only narrow the block's bounds. With period 2, sent at 100, answered at 103
    // and 50 instants, the start lies between -2 and 3.
    blockLow_ = std::max(blockLow_, Ms(sent) - (n + 1) * periodMs_);
    blockHigh_ = std::min(blockHigh_, Ms(answered) - n * periodMs_);
    if (++blockCount_ == kCalibrationBlock) {
        previousLow_ = blockLow_;
        previousHigh_ = blockHigh_;
        // Infinite bounds let the finished block decide alone until the new one has a fetch.
        blockLow_ = -std::numeric_limits<double>::infinity();
        blockHigh_ = std::numeric_limits<double>::infinity();
        blockCount_ = 0;
    }
}

std::pair<double, double> GapClock::StartBounds() const {
    double low = std::max(blockLow_, previousLow_);
    double high = std::min(blockHigh_, previousHigh_);
    if (low > high) {
        // The clocks drifted apart across the two blocks: the newer one counts.
        low = blockCount_ > 0 ? blockLow_ : previousLow_;
        high = blockCount_ > 0 ? blockHigh_ : previousHigh_;
    }
    return {low, high};
}

// Gives a count only when the earliest and latest possible cases agree. With period 10 and a start
// between 2 and 4, a request from 95 to 97 gives 9 both ways; answered at 103 it could be 9 or 10,
// so nothing is returned.
std::optional<std::uint64_t> GapClock::InstantsAt(Clock::time_point sent,
                                                  Clock::time_point answered) const {
    const auto [low, high] = StartBounds();
    const double fewest = std::floor((Ms(sent) - high) / periodMs_);
    const double most = std::floor((Ms(answered) - low) / periodMs_);
    if (fewest != most || fewest < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(fewest);
}

std::uint64_t GapClock::LikelyInstantsAt(Clock::time_point sent, Clock::time_point answered) const {
    const auto [low, high] = StartBounds();
    // Uses the midpoints of both intervals, so it always gives a count: the ambiguous request
    // above yields 99 - 3 = 96, hence 9. Times before the start give 0.
    const double at = (Ms(sent) + Ms(answered)) / 2 - (low + high) / 2;
    return at > 0 ? static_cast<std::uint64_t>(std::floor(at / periodMs_)) : 0;
}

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

void RecordingStream::FlushBuffer() {
    if (csv_ != nullptr && !buffer_.empty()) {
        csv_->Write(buffer_);  // a failure stays with the writer until Finish
    }
    buffer_.clear();
}

void RecordingStream::Add(const std::vector<DecodedSample>& batch) {
    for (const auto& s : batch) {
        if (s.channel < 0 || static_cast<std::size_t>(s.channel) >= pending_.size()) {
            continue;
        }
        const auto k = static_cast<std::size_t>(s.channel);
        pending_[k].push_back(s.value);
        auto& newest = newest_[k];
        newest.push_back(s.value);
        if (newest.size() > kNewestPoints) {
            newest.pop_front();
        }
    }
    if (!gapOpen_) {
        WriteCompleteRows(false);
    }
}

void RecordingStream::MarkGap() {
    if (!gapOpen_) {
        WriteCompleteRows(true);
        gapOpen_ = true;
    }
}

void RecordingStream::ResumeAfterGap(std::uint64_t lostInstants) {
    gapOpen_ = false;
    nextInstant_ += lostInstants;
    instantsLost_ += lostInstants;
    WriteCompleteRows(false);
}

std::uint64_t RecordingStream::HeldRows() const {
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
        if (!all && !(includePartial && any)) {
            return;
        }
        if (csv_ != nullptr) {
            const auto period = static_cast<std::uint64_t>(layout_.period);
            buffer_ += std::to_string((nextInstant_ + 1) * period);
            for (std::size_t k = 0; k < pending_.size(); ++k) {
                buffer_ += ',';
                if (!pending_[k].empty()) {
                    buffer_ += std::to_string(pending_[k].front());
                }
            }
            buffer_ += '\n';
            if (buffer_.size() >= kFlushBytes) {
                FlushBuffer();
            }
        }
        for (auto& q : pending_) {
            if (!q.empty()) {
                q.pop_front();
            }
        }
        ++nextInstant_;
        ++rowsWritten_;
    }
}

bool RecordingStream::Finish(std::string& error) {
    gapOpen_ = false;
    WriteCompleteRows(true);
    if (csv_ == nullptr) {
        return true;
    }
    FlushBuffer();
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
    blockLow_ = std::max(blockLow_, Ms(sent) - (n + 1) * periodMs_);
    blockHigh_ = std::min(blockHigh_, Ms(answered) - n * periodMs_);
    if (++blockCount_ == kCalibrationBlock) {
        previousLow_ = blockLow_;
        previousHigh_ = blockHigh_;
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
    const double at = (Ms(sent) + Ms(answered)) / 2 - (low + high) / 2;
    return at > 0 ? static_cast<std::uint64_t>(std::floor(at / periodMs_)) : 0;
}

/*
 * Compares the page values of a recording with their ranges, one after another, and returns a
 * message with the value and its range for the first that fails. It changes nothing, so a caller
 * can refuse the recording before applying any of it.
 */
#include "drive/waveform/recording_checks.h"

#include <climits>

#include "base/text_util.h"

std::optional<std::u16string> RecordingValuesRefusal(const WaveformFile& f,
                                                     const RecordingPageRanges& ranges) {
    auto outside = [](const char* what, long long value, long long lower, long long upper) {
        return FormatU16("%s%lld超出范围(%lld~%lld)", what, value, lower, upper);
    };
    if (f.samplePeriod < kMinSamplePeriod || f.samplePeriod > kMaxSamplePeriod) {
        return outside("采样周期", f.samplePeriod, kMinSamplePeriod, kMaxSamplePeriod);
    }
    if (f.xPointsPerDivision < 1 || f.xPointsPerDivision > ranges.maxXPointsPerDivision) {
        return outside("每格点数", f.xPointsPerDivision, 1, ranges.maxXPointsPerDivision);
    }
    if (f.windowPoints < 1 || f.windowPoints > ranges.maxWindowPoints) {
        return outside("窗口点数", f.windowPoints, 1, ranges.maxWindowPoints);
    }
    if (f.scrollStep < 1 || f.scrollStep > kMaxScrollStep) {
        return outside("滚动步长", f.scrollStep, 1, kMaxScrollStep);
    }
    // Goes channel by channel: a bad shift in channel 0 is reported before a bad scale in channel
    // 1.
    for (int k = 0; k < kChannelCount; ++k) {
        if (f.unitsPerDivision[static_cast<std::size_t>(k)] < 1) {
            // Only the lower bound is tested; INT_MAX just completes the range in the message.
            return outside("每格数值", f.unitsPerDivision[static_cast<std::size_t>(k)], 1, INT_MAX);
        }
        if (f.shiftAmount[static_cast<std::size_t>(k)] < 0) {
            return outside("移动量", f.shiftAmount[static_cast<std::size_t>(k)], 0, INT_MAX);
        }
    }
    return std::nullopt;
}

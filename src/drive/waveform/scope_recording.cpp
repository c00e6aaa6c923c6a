/*
 * Turns a waveform file into scope channels with names and units, and derives CSV text, signal
 * statistics and step responses from a time range of them. The scale is applied once, while the
 * file is converted, so all later steps work in the channel's unit. SamplesBetween maps
 * milliseconds to sample indices for every output; the CSV passes it the longest channel's length,
 * the measurements the channel's own.
 */
#include "drive/waveform/scope_recording.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <span>

#include "base/text_util.h"

namespace {

constexpr std::size_t kNameColumn = 2;
constexpr std::size_t kUnitColumn = 3;
constexpr std::size_t kScaleColumn = 4;

// Borrows from `v`, which must outlive the result. The range must lie inside `v`, which holds when
// SamplesBetween was given the size of `v`.
std::span<const double> Slice(const std::vector<double>& v, const SampleRange& r) {
    return std::span<const double>(v).subspan(r.first, r.size());
}

}  // namespace

// `number` only labels the channel and gives the fallback name, such as "CH3". Without a
// configuration, or with a row outside it (-1 for an @ADDR channel), that name stays and the unit
// and scale keep their defaults.
ScopeChannel DescribeChannel(const CReadCfgFile* cfg, int row, int number) {
    ScopeChannel c;
    c.number = number;
    c.name = "CH";
    c.name += std::to_string(number);
    if (cfg == nullptr || row < 0 ||
        static_cast<std::size_t>(row) >= cfg->waveformVariables.size()) {
        return c;
    }
    const auto& cols = cfg->waveformVariables[static_cast<std::size_t>(row)].columns;
    if (!cols[kNameColumn].empty()) {
        c.name = U16ToUtf8(cols[kNameColumn]);
    }
    c.unit = U16ToUtf8(cols[kUnitColumn]);
    // A missing or zero scale would hide the signal; such rows show raw values.
    const double scale = CfgToDouble(cols[kScaleColumn]);
    if (std::isfinite(scale) && scale != 0.0) {
        c.scale = scale;
    }
    return c;
}

ScopeRecording ScopeRecordingFromFile(const WaveformFile& file, const CReadCfgFile* cfg) {
    ScopeRecording rec;
    rec.period = file.xStep;
    for (const auto& line : file.lines) {
        // lineId indexes comboSelection below, so it is checked first. Hidden lines are left out,
        // so a position in rec.channels need not match the channel number; `number` keeps it.
        if (!line.visible || line.lineId < 0 || line.lineId > 3) {
            continue;
        }
        const auto k = static_cast<std::size_t>(line.lineId);
        ScopeChannel c = DescribeChannel(cfg, file.comboSelection[k], line.lineId + 1);
        c.values.reserve(line.points.size());
        for (const double v : line.points) {
            // A raw 250 with a scale of 0.1 is stored as 25.
            c.values.push_back(v * c.scale);
        }
        rec.channels.push_back(std::move(c));
    }
    return rec;
}

// The samples from `first` up to but not including `end`. The two times may come in either order;
// a NaN, an empty channel or a period that is not positive gives a default range.
SampleRange SamplesBetween(double fromMs, double toMs, double period, std::size_t count) {
    SampleRange r;
    if (!(period > 0.0) || count == 0 || std::isnan(fromMs) || std::isnan(toMs)) {
        return r;
    }
    const double lo = std::min(fromMs, toMs);
    const double hi = std::max(fromMs, toMs);
    // Sample i lies at (i + 1) x period.
    const double firstIdx = std::ceil(lo / period - 1.0 - 1e-9);
    // The 1e-9 keeps a sample that lies exactly on a bound when the division rounds slightly off.
    // With a period of 2, the range 3 to 8 ms gives indices 1 to 3, the samples at 4, 6 and 8 ms.
    const double lastIdx = std::floor(hi / period - 1.0 + 1e-9);
    const double maxIdx = static_cast<double>(count - 1);
    // Also catches a range between two samples: 4.5 to 5.5 ms at a period of 2 gives first 2 and
    // last 1.
    if (lastIdx < 0.0 || firstIdx > maxIdx || firstIdx > lastIdx) {
        return r;
    }
    // Clamped while still double, since converting a negative or infinite value to size_t is
    // undefined. Infinite bounds therefore select everything on their side.
    r.first = static_cast<std::size_t>(std::max(0.0, firstIdx));
    r.end = static_cast<std::size_t>(std::min(maxIdx, lastIdx)) + 1;
    return r;
}

std::string FormatPlain(double v) {
    if (!std::isfinite(v)) {
        return std::isnan(v) ? "nan" : (v > 0 ? "inf" : "-inf");
    }
    // Fixed notation writes the largest double with 309 digits before the point; sign, point and
    // six decimals still fit.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    std::string s(buf, res.ptr);
    // The point stops the trimming, so zeros before it stay: "100.000000" becomes "100", and
    // "2.500000" becomes "2.5".
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') {
            s.pop_back();
        }
        if (s.back() == '.') {
            s.pop_back();
        }
    }
    // A tiny negative value such as -0.0000001 rounds to "-0.000000" and is trimmed to "-0".
    return s == "-0" ? "0" : s;
}

std::string ChannelTitle(const ScopeChannel& c) {
    std::string title = c.name;
    if (!c.unit.empty()) {
        title += " [";
        title += c.unit;
        title += ']';
    }
    return title;
}

std::string ScopeCsv(const ScopeRecording& rec, double fromMs, double toMs) {
    std::string out = "time_ms";
    std::size_t longest = 0;
    for (const auto& c : rec.channels) {
        out += ',';
        out += ChannelTitle(c);
        longest = std::max(longest, c.values.size());
    }
    out += "\n";
    // Uses the longest channel, so shorter ones leave empty cells at the end, as NaN values do
    // anywhere.
    const SampleRange r = SamplesBetween(fromMs, toMs, rec.period, longest);
    for (std::size_t i = r.first; i < r.end; ++i) {
        out += FormatPlain(static_cast<double>(i + 1) * rec.period);
        for (const auto& c : rec.channels) {
            out += ",";
            if (i < c.values.size() && !std::isnan(c.values[i])) {
                out += FormatPlain(c.values[i]);
            }
        }
        out += "\n";
    }
    return out;
}

ChannelMeasurement MeasureChannel(const ScopeChannel& channel, double period, double fromMs,
                                  double toMs) {
    ChannelMeasurement m;
    const SampleRange r = SamplesBetween(fromMs, toMs, period, channel.values.size());
    const auto values = Slice(channel.values, r);
    m.stats = ComputeSignalStats(values);
    // The period is in milliseconds, the tone search gets seconds: 1 ms becomes 0.001.
    m.tone = FindDominantTone(values, period / 1000.0);
    return m;
}

std::string ScopeStatsText(const ScopeRecording& rec, double fromMs, double toMs,
                           ChannelTitleFn title) {
    std::string out;
    for (const auto& c : rec.channels) {
        const ChannelMeasurement m = MeasureChannel(c, rec.period, fromMs, toMs);
        out += title != nullptr ? title(c) : c.name;
        if (m.stats.count == 0) {
            // Six tabs for the six values of a normal row, so the columns stay aligned when the
            // range holds no samples.
            out += "\t\t\t\t\t\t\n";
            continue;
        }
        for (const double v : {m.stats.min, m.stats.max, m.stats.peakToPeak, m.stats.mean,
                               m.stats.rms, m.tone.found ? m.tone.hz : 0.0}) {
            out += '\t';
            out += FormatPlain(v);
        }
        out += "\n";
    }
    return out;
}

StepResponse ChannelStep(const ScopeChannel& channel, double period, double fromMs, double toMs) {
    const SampleRange r = SamplesBetween(fromMs, toMs, period, channel.values.size());
    StepResponse s = AnalyseStep(Slice(channel.values, r), period);
    // AnalyseStep sees only the slice, so the instant of the slice's first sample is added to its
    // times: with first = 99 and a period of 1, start is 100 and a t10 of 5 becomes 105. The rise
    // time is a duration and is not shifted.
    const double start = static_cast<double>(r.first + 1) * period;
    s.start = start;
    s.t10 += start;
    s.t90 += start;
    s.peakTime += start;
    s.settlingTime += start;
    return s;
}

std::string StepResponseText(const StepResponse& r, const std::string& unit) {
    // Appended piece by piece: gcc 12 at -O3 takes some "text" + string forms
    // for overlapping copies.
    std::string out;
    // One "key, tab, value" line. An unknown value becomes "-" without a unit, so every key is
    // present in each result.
    auto line = [&out, &unit](const char* key, bool known, double value, bool withUnit) {
        out += key;
        out += '\t';
        out += known ? FormatPlain(value) : std::string("-");
        if (known && withUnit && !unit.empty()) {
            out += ' ';
            out += unit;
        }
        out += '\n';
    };
    line("initial", true, r.initial, true);
    line("final", true, r.final, true);
    line("rise_ms", r.risen, r.riseTime, false);
    line("t10_ms", r.risen, r.t10, false);
    line("t90_ms", r.risen, r.t90, false);
    line("overshoot_percent", true, r.overshootPercent, false);
    line("settled_at_ms", r.settled, r.settlingTime, false);
    line("peak_ms", true, r.peakTime, false);
    line("peak", true, r.peakValue, true);
    // Takes back the shift made by ChannelStep: settled at 130 ms with a start of 100 gives 30 ms.
    line("settling_ms", r.settled, r.settlingTime - r.start, false);
    return out;
}

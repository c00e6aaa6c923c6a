/*
 * Turns channel texts into addresses and types, collects decoded values per channel and renders
 * them as CSV text or as a waveform file. A channel's position in Recording::channels is its
 * number throughout: Setup hands the addresses out in that order, and Add files each value under
 * the number its sample carries. No times are stored; a value's position in its vector and the
 * period give its instant.
 */
#include "drive/waveform/sampling_session.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "base/text_util.h"

namespace {

constexpr int kTypeColumn = 0;
constexpr int kAddressColumn = 1;
constexpr int kNameColumn = 2;
constexpr std::size_t kGraphPointLimit = 100000;

}  // namespace

// A text that starts with '@' is read as an address only and never looked up as a variable name.
// On failure the result is empty and `error` says why.
std::optional<RecordChannel> ParseRecordChannel(const std::string& text, const CReadCfgFile& cfg,
                                                std::string& error) {
    RecordChannel ch;
    ch.name = text;
    if (!text.empty() && text[0] == '@') {
        const auto colon = text.find(':');
        // For "@100:INT16S" the colon is at 4, so three characters, "100", are taken. Without a
        // colon the rest of the text is taken and refused below.
        const std::string addr =
            text.substr(1, colon == std::string::npos ? std::string::npos : colon - 1);
        char* end = nullptr;
        errno = 0;
        const long value = std::strtol(addr.c_str(), &end, 10);
        // strtol alone does not refuse everything: an empty address would read as 0, "12x" shows
        // only in `end`, and a number too large for long only in errno.
        if (colon == std::string::npos || addr.empty() || *end != '\0' || errno != 0 || value < 0 ||
            value > 65535) {
            error = "channel '" + text + "': expected @ADDR:TYPE with ADDR 0..65535";
            return std::nullopt;
        }
        const auto type = ChannelTypeFromText(Utf8ToU16(text.substr(colon + 1)));
        if (!type) {
            error = "channel '" + text + "': TYPE must be INT16S, UINT16S, INT32S or UINT32S";
            return std::nullopt;
        }
        // The last register used is tested: INT32S at 65534 ends at 65535 and passes, at 65535 it
        // would need 65536. A 16-bit value may still use 65535.
        if (value + WordsPerSample(*type) - 1 > 65535) {
            // The second word of a 32-bit value would lie past the last register.
            error = "channel '" + text + "': a 32-bit value at " + addr +
                    " would reach register 65536; ADDR of INT32S and UINT32S is at most 65534";
            return std::nullopt;
        }
        ch.address = static_cast<int>(value);
        ch.type = *type;
        return ch;
    }
    const std::u16string wanted = Utf8ToU16(text);
    for (std::size_t row = 0; row < cfg.waveformVariables.size(); ++row) {
        const int r = static_cast<int>(row);
        // The name must match exactly, and the first match decides: if its type is not usable, the
        // search ends with an error and later rows of the same name are not tried.
        if (cfg.GetWaveformField(r, kNameColumn) != wanted) {
            continue;
        }
        const auto type = ChannelTypeFromText(cfg.GetWaveformField(r, kTypeColumn));
        if (!type) {
            error = U16ToUtf8(u"该参数的数据类型不为'INT16S'或'INT32S'") + ": " + text;
            return std::nullopt;
        }
        ch.address = CfgToInt(cfg.GetWaveformField(r, kAddressColumn));
        ch.type = *type;
        // Kept so that the waveform file can select the same variable again.
        ch.variableRow = r;
        return ch;
    }
    error = "channel '" + text + "' is not a recordable variable of the configuration; it has:";
    for (std::size_t row = 0; row < cfg.waveformVariables.size(); ++row) {
        error += (row == 0 ? " " : ", ") +
                 U16ToUtf8(cfg.GetWaveformField(static_cast<int>(row), kNameColumn));
    }
    return std::nullopt;
}

ChannelSetup Recording::Setup() const {
    ChannelSetup setup;
    // Channels beyond those given keep the defaults of ChannelSetup.
    for (std::size_t k = 0; k < channels.size() && k < kChannelCount; ++k) {
        setup.address[k] = channels[k].address;
        setup.type[k] = channels[k].type;
    }
    return setup;
}

void Recording::Add(const DecodedSample& sample) {
    if (sample.channel >= 0 && sample.channel < kChannelCount) {
        values[static_cast<std::size_t>(sample.channel)].push_back(sample.value);
    }
}

// Expects at most kChannelCount channels, since `values` has one vector for each and is indexed by
// channel position. The longest channel sets the number of rows.
std::string RecordingCsv(const Recording& r) {
    std::string out = "time_ms";
    std::size_t rows = 0;
    for (std::size_t k = 0; k < r.channels.size(); ++k) {
        out += "," + r.channels[k].name;
        rows = std::max(rows, r.values[k].size());
    }
    out += "\n";
    for (std::size_t i = 0; i < rows; ++i) {
        // Widened before multiplying, so that the time of a long recording is not limited to the
        // range of int. With a period of 2 the first row is at 2 ms, the fifth at 10 ms.
        out += std::to_string(static_cast<long long>(i + 1) * r.period);
        for (std::size_t k = 0; k < r.channels.size(); ++k) {
            out += ",";
            if (i < r.values[k].size()) {
                out += std::to_string(r.values[k][i]);
            }
        }
        out += "\n";
    }
    return out;
}

WaveformFile RecordingToWaveformFile(const Recording& r) {
    WaveformFile f = DefaultWaveformFile(r.period);
    std::size_t newest = 0;
    for (std::size_t k = 0; k < kChannelCount; ++k) {
        // Address 0 marks a channel as unused: its line is hidden, though its selection is still
        // stored.
        const bool used = k < r.channels.size() && r.channels[k].address != 0;
        f.comboSelection[k] = k < r.channels.size() ? r.channels[k].variableRow : 0;
        f.lines[k].visible = used;
        const auto& v = r.values[k];
        // Drops the oldest points: of 250000 values the first 150000 are skipped.
        const std::size_t skip = v.size() > kGraphPointLimit ? v.size() - kGraphPointLimit : 0;
        f.lines[k].points.assign(v.begin() + static_cast<std::ptrdiff_t>(skip), v.end());
        newest = std::max(newest, f.lines[k].points.size());
    }
    // The x range counts the points kept, not those dropped above. With a step of 1 and a window
    // of 1000 points, 3000 points show 2000 to 3000, while 400 points show 0 to 1000, so the view
    // never starts below zero.
    const double end = static_cast<double>(newest) * f.xStep;
    const double span = static_cast<double>(f.windowPoints) * f.xStep;
    f.homeXMin = end - span < 0 ? 0 : end - span;
    f.homeXMax = end - span < 0 ? span : end;
    f.viewXMin = f.homeXMin;
    f.viewXMax = f.homeXMax;
    return f;
}

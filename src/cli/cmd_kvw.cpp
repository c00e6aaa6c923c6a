// kelvaractl kvw: a recording of the waveform page read without the page:
// what it holds, its values as CSV, its measurements and step response, and a
// picture of its graph.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/text_util.h"
#include "cli/cli_command.h"
#include "cli/cli_progress.h"
#include "cli/link_options.h"
#include "config/read_cfg_file.h"
#include "drive/waveform/scope_recording.h"
#include "drive/waveform/waveform_file.h"
#include "graph/graph_raster.h"

namespace {

// The waveform page always saves four lines.
constexpr int kPageLines = 4;

// Returns the exit status for a failure at run time, so that a caller can report and leave in one
// statement. Load uses only the message and ignores the value.
int Fail(const std::string& message) {
    std::fprintf(stderr, "kelvaractl kvw: %s\n", message.c_str());
    return 1;
}

// Same form as Fail, but with status 2, which is kept for mistakes on the command line.
int Usage(const std::string& message) {
    std::fprintf(stderr, "kelvaractl kvw: %s\n", message.c_str());
    return 2;
}

// Accepts the text only if strtod uses all of it: "12.5" passes, while "12ms" stops at the m and
// is refused. isfinite turns away "inf", "nan" and numbers too large for a double. value may be
// overwritten even when the result is false.
bool ParseNumber(const std::string& text, double& value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(value);
}

// The defaults stand for options that were not given. Infinite bounds cover the whole recording,
// and channel 0 means none was chosen, since --channel accepts only 1 to 4.
struct KvwArgs {
    std::vector<std::string> rest;
    std::string cfgPath;
    double from = -std::numeric_limits<double>::infinity();
    double to = std::numeric_limits<double>::infinity();
    long long channel = 0;
    long long width = 800;
    long long height = 500;
};

// Takes the options every kvw subcommand understands; the words stay in `rest`.
bool ParseKvwArgs(std::vector<std::string> args, KvwArgs& out, std::string& error) {
    std::string text;
    for (const char* name : {"--from", "--to"}) {
        // The result has three cases: negative for an option without its value, 0 for an option
        // that is absent, positive for one that was taken and removed from args.
        const int taken = TakeOption(args, name, text);
        if (taken < 0) {
            error = std::string(name) + " needs a value";
            return false;
        }
        if (taken > 0) {
            // The number is parsed into a local first, so a text that is refused leaves the bound
            // in out at its default.
            double v = 0;
            if (!ParseNumber(text, v)) {
                error = std::string(name) + " takes a time in ms, not '" + text + "'";
                return false;
            }
            (std::string(name) == "--from" ? out.from : out.to) = v;
        }
    }
    if (TakeOption(args, "--cfg", out.cfgPath) < 0) {
        error = "--cfg needs a value";
        return false;
    }
    if (!TakeIntOption(args, "--channel", 1, 4, out.channel, error) ||
        !TakeIntOption(args, "--width", 64, 8192, out.width, error) ||
        !TakeIntOption(args, "--height", 64, 8192, out.height, error)) {
        return false;
    }
    // All known options have been removed by now, so whatever still looks like an option is
    // unknown.
    if (HasUnknownOption(args, error)) {
        return false;
    }
    // What remains is the subcommand, the recording and, for csv and png, the output. The number
    // of words is checked by RunKvw.
    out.rest = std::move(args);
    return true;
}

// "-" is stdout, as for every file kelvaractl writes.
bool WriteOut(const std::string& path, std::string_view bytes, std::string& error) {
    if (IsStdStream(path)) {
        return WriteOutputBytes(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end()), error);
    }
    return WriteFileAtomically(path, bytes, &error);
}

// Prints its own message on failure, so the caller only has to return 1. For stdin the bytes are
// read up to the largest size a four-line recording can have and decoded from memory; a named file
// goes through ReadWaveformFile.
bool Load(const std::string& path, WaveformFile& file) {
    std::u16string error;
    if (IsStdStream(path)) {
        std::vector<std::uint8_t> bytes;
        std::string why;
        if (!ReadInputBytes(path, MaxWaveformFileBytes(kPageLines), bytes, why)) {
            Fail(why);
            return false;
        }
        if (!DecodeWaveformFile(bytes.data(), bytes.size(), kPageLines, file, error)) {
            Fail("stdin: " + U16ToUtf8(error));
            return false;
        }
        return true;
    }
    switch (ReadWaveformFile(path, kPageLines, file, error)) {
        case WaveformReadResult::Ok:
            return true;
        case WaveformReadResult::CannotOpen:
            Fail("cannot read " + path);
            return false;
        case WaveformReadResult::Damaged:
            Fail(path + ": " + U16ToUtf8(error));
            return false;
    }
    // Reached only for a result that none of the cases above names, which counts as a failure.
    return false;
}

// The point count is that of the longest line, and the duration follows from it: lines of 1000 and
// 800 points with a step of 2 ms give 1000 points and 2000 ms. The product is formed in double, so
// a long recording cannot overflow an int.
int Info(const WaveformFile& file, const ScopeRecording& rec) {
    std::size_t points = 0;
    for (const auto& l : file.lines) {
        points = std::max(points, l.points.size());
    }
    std::printf("channels\t%zu\n", rec.channels.size());
    for (const auto& c : rec.channels) {
        std::printf("channel %d\t%s\t%s\t%zu points\n", c.number, c.name.c_str(),
                    c.unit.empty() ? "-" : c.unit.c_str(), c.values.size());
    }
    std::printf("points\t%zu\n", points);
    std::printf("period_ms\t%d\n", file.xStep);
    std::printf("duration_ms\t%s\n", FormatPlain(static_cast<double>(points) * file.xStep).c_str());
    return 0;
}

// A header line, then one line per channel: its title ("name [unit]", as the
// CSV's header) and the figures in the channel's unit.
std::string StatsText(const ScopeRecording& rec, double fromMs, double toMs) {
    // These column names must stay in the order in which ScopeStatsText writes its figures.
    return "channel\tmin\tmax\tpp\tmean\trms\thz\n" +
           ScopeStatsText(rec, fromMs, toMs, &ChannelTitle);
}

// Checks the whole command line before it opens any file, then loads the configuration, then the
// recording, and only then branches by subcommand.
int RunKvw(const std::vector<std::string>& argsIn) {
    KvwArgs a;
    std::string error;
    if (!ParseKvwArgs(argsIn, a, error)) {
        return Usage(error);
    }
    // rest[0] and rest[1] are read right after this, so both must exist.
    if (a.rest.size() < 2) {
        return Usage("kvw needs a subcommand (info, csv, png, stats, step) and a file");
    }
    const std::string sub = a.rest[0];
    const std::string path = a.rest[1];
    const bool writes = sub == "csv" || sub == "png";
    if (sub != "info" && sub != "csv" && sub != "png" && sub != "stats" && sub != "step") {
        return Usage("unknown subcommand '" + sub + "'");
    }
    // csv and png take a third word, the output, and the branches below rely on it when they use
    // rest[2].
    if (a.rest.size() != (writes ? 3u : 2u)) {
        return Usage(writes ? "kvw " + sub + " needs FILE and OUT"
                            : "kvw " + sub + " takes one FILE");
    }
    if (sub == "step" && a.channel == 0) {
        return Usage("kvw step needs --channel N (1 to 4)");
    }
    // Equal bounds are allowed, and with the infinite defaults a single bound given alone passes.
    if (a.from > a.to) {
        return Usage("--from lies after --to");
    }

    CReadCfgFile cfg;
    bool named = false;
    if (!a.cfgPath.empty()) {
        // ReadConfigFile treats a file it cannot open as empty lists, so a mistyped --cfg would go
        // unnoticed without this test.
        if (!std::ifstream(a.cfgPath)) {
            return Fail("cannot read configuration " + a.cfgPath);
        }
        cfg.ReadConfigFile(a.cfgPath);
        named = true;
    } else {
        // The recording keeps each channel's variable row: the configuration
        // the other commands use names it, as `record` did when it wrote it.
        const std::filesystem::path found = ConfigPath(LinkOptions{});
        // Finding no configuration is no error here: named stays false and the recording is
        // converted without one.
        named = !found.empty() && LoadConfig(found, kNeedsNothing, "kvw", cfg);
    }
    WaveformFile file;
    if (!Load(path, file)) {
        return 1;
    }
    // xStep turns sample counts into milliseconds, so no subcommand goes on with a period of zero
    // or less.
    if (file.xStep <= 0) {
        return Fail(path + ": the sample period is not positive");
    }
    const ScopeRecording rec = ScopeRecordingFromFile(file, named ? &cfg : nullptr);

    if (sub == "info") {
        return Info(file, rec);
    }
    if (sub == "csv") {
        if (!WriteOut(a.rest[2], ScopeCsv(rec, a.from, a.to), error)) {
            return Fail(error);
        }
        return 0;
    }
    if (sub == "stats") {
        std::fputs(StatsText(rec, a.from, a.to).c_str(), stdout);
        return 0;
    }
    // The picture is drawn from file and not from rec, and --from and --to are not passed on. The
    // casts to int lose nothing, as both sizes were limited to 64 to 8192.
    if (sub == "png") {
        const auto png =
            RenderRecordingPng(file, static_cast<int>(a.width), static_cast<int>(a.height));
        if (png.empty()) {
            return Fail("the picture could not be encoded");
        }
        if (!WriteOut(a.rest[2],
                      std::string_view(reinterpret_cast<const char*>(png.data()), png.size()),
                      error)) {
            return Fail(error);
        }
        return 0;
    }
    // step
    for (const auto& c : rec.channels) {
        // The channel is found by its number and not by its position, so a recording that lacks
        // some channels still gives the right one, or none.
        if (c.number == a.channel) {
            const StepResponse r = ChannelStep(c, rec.period, a.from, a.to);
            // An invalid result means there was no step to measure. It is reported as a failure,
            // so that no meaningless figures are printed.
            if (!r.valid) {
                return Fail("channel " + std::to_string(a.channel) +
                            " shows no step in that range (no change between start and end)");
            }
            std::fputs(StepResponseText(r, c.unit).c_str(), stdout);
            return 0;
        }
    }
    return Fail("channel " + std::to_string(a.channel) + " is not shown in " + path);
}

const CliCommandRegistration registration({
    "kvw",
    "  kvw info FILE                 channels, points, period and duration of a recording\n"
    "  kvw csv FILE OUT [--from MS --to MS]   values as CSV (time in ms, channel units)\n"
    "  kvw png FILE OUT [--width W --height H]   the graph as the page shows it\n"
    "  kvw stats FILE [--from MS --to MS]   a header, then per channel:\n"
    "         \"name [unit]\" min max pp mean rms hz\n"
    "  kvw step FILE --channel N [--from MS --to MS]   step response of one channel\n"
    "         (all kvw commands: the configuration (--cfg FILE, or the one the other\n"
    "         commands find) names channels, units and scale;\n"
    "         FILE - is stdin, OUT - is stdout)",
    RunKvw,
});

}  // namespace

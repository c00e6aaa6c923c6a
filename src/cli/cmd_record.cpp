// kelvaractl record: drive-side sampling of up to four variables for a number
// of seconds, with the same set-up, data-rate rule, fetch loop and decoding as
// the waveform page, saved as CSV and/or a recording the page can open. With
// --trigger it waits for a level crossing of one channel and keeps the window
// around it, as the page's single trigger does.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/atomic_file.h"
#include "base/text_util.h"
#include "cli/cli_command.h"
#include "cli/cli_link.h"
#include "cli/cli_progress.h"
#include "cli/link_options.h"
#include "cli/record_fetch.h"
#include "config/read_cfg_file.h"
#include "drive/app/failure_cause.h"
#include "drive/waveform/recording_stream.h"
#include "drive/waveform/sampling_loop.h"
#include "drive/waveform/sampling_session.h"
#include "drive/waveform/scope_recording.h"
#include "drive/waveform/waveform_file.h"
#include "link/modbus_link.h"
#include "link/rtu_transaction.h"

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "kelvaractl record: %s\n", message.c_str());
    return 1;
}

int Usage(const std::string& message) {
    std::fprintf(stderr, "kelvaractl record: %s\n", message.c_str());
    return 2;
}

std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto comma = text.find(',', start);
        parts.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) {
            return parts;
        }
        start = comma + 1;
    }
}

// Right after the failed stop, on the thread that sent it.
std::string StopFailureText(int code) {
    const FailureCause cause = LastFailureCause(code);
    return U16ToUtf8(
        FormatU16("地址%d写入失败，失败代码:%d, 代码解析:", kSampleSetupRegister, cause.code) +
        cause.text);
}

// Why `path` cannot take an output, or nothing (also for none and stdout).
std::string OutputProblem(const std::string& path) {
    if (path.empty() || IsStdStream(path)) {
        return {};
    }
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        return "it is a folder; name a file";
    }
    AtomicFileWriter probe(path);  // removed again unless committed
    return probe.Ok() ? std::string() : probe.Error();
}

// Takes "--name VALUE" or "--name=VALUE" out of `args`; false when the value is missing.
bool TakeTextOption(std::vector<std::string>& args, const std::string& name, std::string& value) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == name) {
            if (i + 1 >= args.size()) {
                return false;
            }
            value = args[i + 1];
            args.erase(args.begin() + static_cast<long>(i),
                       args.begin() + static_cast<long>(i) + 2);
            return true;
        }
        if (args[i].rfind(name + "=", 0) == 0) {
            value = args[i].substr(name.size() + 1);
            args.erase(args.begin() + static_cast<long>(i));
            return true;
        }
    }
    return true;
}

struct TriggerRequest {
    std::size_t channel = 0;
    TriggerEdge edge = TriggerEdge::Rising;
    double level = 0;
};

// "CH:rising|falling:LEVEL", CH the channel's place in --channels (1..) or its
// name there; read from the right, as an @ADDR:TYPE name holds a colon itself.
std::optional<TriggerRequest> ParseTrigger(const std::string& text, const Recording& recording,
                                           std::string& error) {
    error = "--trigger must be CH:rising:LEVEL or CH:falling:LEVEL, not '" + text + "'";
    const auto lastColon = text.rfind(':');
    if (lastColon == std::string::npos || lastColon == 0) {
        return std::nullopt;
    }
    const auto edgeColon = text.rfind(':', lastColon - 1);
    if (edgeColon == std::string::npos) {
        return std::nullopt;
    }
    TriggerRequest request;
    const std::string channel = text.substr(0, edgeColon);
    const std::string edge = text.substr(edgeColon + 1, lastColon - edgeColon - 1);
    const std::string level = text.substr(lastColon + 1);
    if (edge == "rising") {
        request.edge = TriggerEdge::Rising;
    } else if (edge == "falling") {
        request.edge = TriggerEdge::Falling;
    } else {
        return std::nullopt;
    }
    char* end = nullptr;
    request.level = std::strtod(level.c_str(), &end);
    if (level.empty() || *end != '\0' || !std::isfinite(request.level)) {
        return std::nullopt;
    }
    long long number = 0;
    bool found = false;
    if (ParseInteger(channel, 1, static_cast<long long>(recording.channels.size()), number)) {
        request.channel = static_cast<std::size_t>(number - 1);
        found = true;
    }
    for (std::size_t k = 0; !found && k < recording.channels.size(); ++k) {
        if (recording.channels[k].name == channel) {
            request.channel = k;
            found = true;
        }
    }
    if (!found) {
        error = "--trigger names channel '" + channel +
                "', which is neither a name of --channels nor its place in them";
        return std::nullopt;
    }
    return request;
}

int RunRecord(const std::vector<std::string>& argsIn) {
    std::vector<std::string> args = argsIn;
    LinkOptions link;
    std::string error;
    if (!ParseLinkOptions(args, link, error)) {
        return Usage(error);
    }
    std::string channelList, csvPath, kvwPath, triggerText;
    long long period = 0;
    long long seconds = -1;
    long long pre = -1;  // the page's default share when not given
    if (!TakeTextOption(args, "--channels", channelList) ||
        !TakeTextOption(args, "--csv", csvPath) || !TakeTextOption(args, "--kvw", kvwPath) ||
        !TakeTextOption(args, "--trigger", triggerText)) {
        return Usage("an option is missing its value");
    }
    if (!TakeIntOption(args, "--period", kMinSamplePeriod, kMaxSamplePeriod, period, error) ||
        !TakeIntOption(args, "--seconds", 0, 24 * 3600, seconds, error) ||
        !TakeIntOption(args, "--pre", 0, 90, pre, error)) {
        return Usage(error);
    }
    if (HasUnknownOption(args, error)) {
        return Usage(error);
    }
    if (!args.empty()) {
        return Usage("unexpected argument '" + args[0] + "'");
    }
    if (channelList.empty() || period == 0 || seconds < 0) {
        return Usage("--channels, --period and --seconds are required");
    }
    if (seconds == 0) {
        return Usage("--seconds must be at least 1: a recording of no time records nothing");
    }
    if (pre >= 0 && triggerText.empty()) {
        return Usage("--pre is the share before a trigger and needs --trigger");
    }
    if (pre < 0) {
        pre = 10;
    }
    if (IsStdStream(csvPath) && IsStdStream(kvwPath)) {
        return Usage("only one of --csv and --kvw can go to stdout");
    }
    const bool triggerMode = !triggerText.empty();
    const auto windowPoints =
        static_cast<std::size_t>(seconds * 1000 / std::max<long long>(period, 1));
    if (triggerMode && windowPoints == 0) {
        return Usage("--trigger needs --seconds of at least one sample period");
    }
    bool anyNamed = false;
    for (const auto& name : SplitCommas(channelList)) {
        anyNamed = anyNamed || name.empty() || name[0] != '@';
    }
    // Addresses alone need no configuration; names (and their units) do.
    const auto cfgPath = ConfigPath(link);
    CReadCfgFile cfg;
    const bool cfgLoaded = !cfgPath.empty() || anyNamed;
    if (cfgLoaded &&
        !LoadConfig(cfgPath, anyNamed ? kNeedsRecordable : kNeedsNothing, "record", cfg)) {
        return 2;
    }

    Recording recording;
    recording.period = static_cast<int>(period);
    const auto names = SplitCommas(channelList);
    if (names.size() > kChannelCount) {
        return Usage("at most four channels");
    }
    for (const auto& name : names) {
        const auto channel = ParseRecordChannel(name, cfg, error);
        if (!channel) {
            return Fail(error);
        }
        recording.channels.push_back(*channel);
    }
    const ChannelSetup setup = recording.Setup();
    if (const auto refusal = DataRateRefusal(link.baud, recording.period, setup)) {
        return Fail(U16ToUtf8(*refusal));
    }
    if (const auto warning = FetchShortfallWarning(link.baud, recording.period, setup)) {
        std::fprintf(stderr, "kelvaractl record: %s\n", U16ToUtf8(*warning).c_str());
    }

    RecordingStream stream(recording);
    std::optional<TriggerRequest> trigger;
    if (triggerMode) {
        trigger = ParseTrigger(triggerText, recording, error);
        if (!trigger) {
            return Usage(error);
        }
        const RecordChannel& ch = recording.channels[trigger->channel];
        // The level is in the channel's unit, as the page shows it.
        const double scale =
            ch.variableRow >= 0 && cfgLoaded
                ? DescribeChannel(&cfg, ch.variableRow, static_cast<int>(trigger->channel) + 1)
                      .scale
                : 1.0;
        TriggerSettings settings;
        settings.mode = TriggerMode::Single;
        settings.edge = trigger->edge;
        settings.level = trigger->level;
        settings.prePercent = static_cast<int>(pre);
        settings.windowPoints = windowPoints;
        stream.SetTrigger(settings, trigger->channel, scale);
    }
    // Every output is tried before the drive samples anything: a recording
    // must not run for its whole time only to find it cannot be kept.
    for (const std::string* path : {&csvPath, &kvwPath}) {
        if (const std::string problem = OutputProblem(*path); !problem.empty()) {
            return Fail("cannot write " + *path + ": " + problem);
        }
    }
    if (IsStdStream(csvPath)) {
        stream.StreamCsv(stdout);
    } else if (!csvPath.empty() && !stream.OpenCsv(csvPath, error)) {
        return Fail(error);
    }
    CliLink line;
    if (!line.Open(link)) {
        return 1;
    }
    std::mutex mutex;
    InterruptScope interrupt;
    ProgressLine progress("kelvaractl record");

    // The recording from its setup to the last frame fetched after the stop
    // is one job: its fetches follow each other as closely as the line allows.
    int code = 0;
    std::optional<std::string> setupFailure;
    FetchOutcome outcome;
    bool stopped = false;
    std::string stopFailure;
    bool tailLost = false;
    const double windowMs = static_cast<double>(seconds) * 1000.0;
    line.Run([&](LinkPort* ctx) {
        const auto words = BuildSampleSetup(recording.period, setup);
        const auto setupSent = std::chrono::steady_clock::now();
        const int written = WriteSampleSetup(ctx, words.data(), code);
        const auto setupAnswered = std::chrono::steady_clock::now();
        if (written != 8) {
            // "Connect the drive first" only where the drive refused; a fault
            // of the line is named as such.
            const rtu::TxRecord setupTx = rtu::LastTx();
            const bool lineFault = setupTx.status != rtu::TxStatus::Ok;
            std::string message = U16ToUtf8(
                (lineFault ? std::u16string() : cfg.GetShowScreenText(68)) +
                FormatU16("起始地址%d写入8个数据失败，失败代码:%d, 代码解析:", kSampleSetupRegister,
                          lineFault ? 0 : code) +
                rtu::FailureCauseText(code, setupTx));
            // The drive may have taken the setup and only its reply was lost.
            int stopCode = 0;
            if (!StopDriveSampling(ctx, mutex, stopCode)) {
                message += "\n" + StopFailureText(stopCode) + "; the drive may still be sampling";
            }
            setupFailure = message;
            return;
        }
        const auto end = triggerMode ? std::chrono::steady_clock::time_point::max()
                                     : setupSent + std::chrono::seconds(seconds);
        GapClock clock(setupSent, setupAnswered, recording.period);
        outcome =
            Collect(ctx, recording, stream, clock, setupSent, end, triggerMode, windowMs, progress);
        // A reply still owed after a failed fetch is waited out first, so the
        // stop goes at once and its sending says when the drive took it.
        if (!outcome.deviceLost) {
            rtu::SettleLink(ctx);
        }
        StopWindow stop{std::chrono::steady_clock::now(), {}};
        if (!outcome.deviceLost) {
            // One more round after a pause: a drive busy for a moment may take it.
            stopped = StopDriveSampling(ctx, mutex, code);
            if (!stopped && !LinkLost(ctx)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                stopped = StopDriveSampling(ctx, mutex, code);
            }
            if (!stopped) {
                stopFailure = StopFailureText(code);
            }
        }
        stop.answered = std::chrono::steady_clock::now();
        tailLost = stopped && FetchTail(ctx, recording, stream, clock, stop, outcome.estimatedGaps);
    });
    line.Stop();
    if (setupFailure) {
        return Fail(*setupFailure);
    }
    progress.End();

    int status = 0;
    // Before the trigger came there is nothing to keep; the line below says so.
    const bool anyKept = !triggerMode || stream.Triggered();
    const char* kept = anyKept ? "; what was recorded is kept (partial)" : "";
    if (outcome.deviceLost) {
        std::fprintf(
            stderr,
            "kelvaractl record: the device is gone after %.3f s; the recording ends there%s\n",
            outcome.endedAfterMs / 1000.0, kept);
        status = 1;
    } else if (outcome.driveSilent) {
        std::fprintf(stderr, "kelvaractl record: the drive stopped answering after %.3f s%s\n",
                     outcome.endedAfterMs / 1000.0, kept);
        status = 1;
    }
    if (!outcome.deviceLost && !stopped) {
        std::fprintf(stderr, "kelvaractl record: %s; the drive may still be sampling\n",
                     stopFailure.c_str());
        status = 1;
    }
    if (outcome.failedFetches > 0 || tailLost) {
        // Only lost instants make the recording incomplete; a fetch refused
        // by the drive leaves its samples there for the next one.
        const bool gapLeft = stream.GapOpen();
        std::fprintf(stderr, "kelvaractl record: %d fetches failed; %llu sample instants lost%s\n",
                     outcome.failedFetches + (tailLost ? 1 : 0),
                     static_cast<unsigned long long>(stream.InstantsLost()),
                     tailLost || gapLeft ? ", and the samples of the last failed fetch"
                                         : " (the time column skips them)");
        if (outcome.estimatedGaps > 0) {
            std::fprintf(stderr,
                         "kelvaractl record: %d of the gaps could not be sized to one instant "
                         "(estimated): the rows after them may lie an instant or two off\n",
                         outcome.estimatedGaps);
        }
        if (stream.InstantsLost() > 0 || tailLost || gapLeft) {
            status = 1;
        }
    }

    if (triggerMode && !stream.Triggered()) {
        // No event, no window: no file is written rather than an empty one.
        std::fprintf(stderr,
                     "kelvaractl record: %s before the trigger came, after %.3f s of sampling; "
                     "nothing recorded, no file written%s\n",
                     InterruptScope::Requested() ? "interrupted" : "ended",
                     static_cast<double>(stream.NextInstant()) * recording.period / 1000.0,
                     stopped ? "; sampling stopped on the drive" : "");
        return InterruptScope::Requested() ? kExitInterrupted : (status != 0 ? status : 1);
    }
    // One output that fails does not cost the other one the recording.
    bool outputFailed = false;
    if (!csvPath.empty() && !stream.Finish(error)) {
        std::fprintf(stderr, "kelvaractl record: the CSV %s failed: %s\n", csvPath.c_str(),
                     error.c_str());
        outputFailed = true;
    }
    if (!kvwPath.empty()) {
        const auto bytes = EncodeWaveformFile(stream.ToWaveformFile());
        if (!WriteOutputBytes(kvwPath, bytes, error)) {
            std::fprintf(stderr, "kelvaractl record: the recording %s failed: %s\n",
                         kvwPath.c_str(), error.c_str());
            outputFailed = true;
        } else if (outputFailed) {
            std::fprintf(stderr, "kelvaractl record: the recording %s was written\n",
                         kvwPath.c_str());
        }
    }
    if (outputFailed) {
        status = 1;
    }
    if (triggerMode) {
        const double beforeMs = static_cast<double>(stream.TriggerRows()) * recording.period;
        std::fprintf(stderr,
                     "kelvaractl record: triggered after %.3f s of sampling; the trigger lies "
                     "at %s ms of the recording\n",
                     static_cast<double>(stream.InstantsBeforeWindow() + stream.TriggerRows()) *
                         recording.period / 1000.0,
                     FormatPlain(beforeMs + recording.period).c_str());
    }
    std::fprintf(stderr, "kelvaractl record: %llu sample instants recorded%s\n",
                 static_cast<unsigned long long>(stream.RowsWritten()),
                 status != 0 ? " (partial)" : "");
    if (InterruptScope::Requested()) {
        std::fprintf(
            stderr,
            "kelvaractl record: interrupted after %s of %lld s; what was recorded is "
            "kept%s\n",
            FormatPlain(static_cast<double>(stream.RowsWritten()) * recording.period / 1000.0)
                .c_str(),
            seconds, stopped ? "; sampling stopped on the drive" : "");
        return kExitInterrupted;
    }
    return status;
}

const CliCommandRegistration registration({
    "record",
    "  record --channels CH[,CH...] --period MS --seconds S [--csv FILE] [--kvw FILE]\n"
    "         [--trigger CH:rising|falling:LEVEL [--pre PERCENT]] [link options]\n"
    "         sample up to four variables (names of the configuration or @ADDR:TYPE);\n"
    "         with --trigger, wait until channel CH (its place or name in --channels)\n"
    "         crosses LEVEL (in its unit), then keep S seconds, PERCENT of them (0..90,\n"
    "         default 10) before the crossing; FILE - is stdout; a gap left by failed\n"
    "         fetches when the time is up is closed by fetching on before the stop",
    RunRecord,
});

}  // namespace

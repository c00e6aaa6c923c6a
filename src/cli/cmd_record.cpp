// kelvaractl record: drive-side sampling of up to four variables for a number
// of seconds, with the same set-up, data-rate rule, fetch loop and decoding as
// the waveform page, saved as CSV and/or a recording the page can open.
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/text_util.h"
#include "cli/cli_command.h"
#include "cli/link_options.h"
#include "config/read_cfg_file.h"
#include "drive/waveform/recording_stream.h"
#include "drive/waveform/sampling_loop.h"
#include "drive/waveform/sampling_session.h"
#include "drive/waveform/waveform_file.h"
#include "link/modbus_link.h"

namespace {

volatile std::sig_atomic_t interrupted = 0;

void OnInterrupt(int) {
    interrupted = 1;
}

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

struct InterruptGuard {
    InterruptGuard() {
        interrupted = 0;
        struct sigaction sa {};
        sa.sa_handler = OnInterrupt;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &previousInt);
        sigaction(SIGTERM, &sa, &previousTerm);
    }
    ~InterruptGuard() {
        sigaction(SIGINT, &previousInt, nullptr);
        sigaction(SIGTERM, &previousTerm, nullptr);
    }
    struct sigaction previousInt {};
    struct sigaction previousTerm {};
};

std::string StopFailureText(int code) {
    return U16ToUtf8(
        FormatU16("地址%d写入失败，失败代码:%d, 代码解析:", kSampleSetupRegister, code) +
        ExceptionCodeText(code));
}

struct Outcome {
    bool deviceLost = false;
    bool driveSilent = false;
    int failedFetches = 0;
    double endedAfterMs = 0;
};

// A drive that answers no fetch for this long is taken as gone for good.
constexpr auto kSilentDriveLimit = std::chrono::seconds(5);

// True when a fetch of `n` words left room for another frame: the drive's
// buffer was empty after it.
bool Drained(int n, const ChannelSetup& setup) {
    return n + std::max(BytesPerInstant(setup) / 2, 1) <= kSampleBufferWords;
}

// Fetches until `end`, an interrupt, a lost device or a drive that stopped
// answering. A failed fetch opens a gap in the stream; the first fetch after
// it that empties the drive's buffer says how many instants went with it.
Outcome Collect(modbus_t* ctx, const Recording& recording, RecordingStream& stream,
                const GapClock::Clock::time_point setupSent,
                const GapClock::Clock::time_point setupAnswered,
                std::chrono::steady_clock::time_point end) {
    using Clock = std::chrono::steady_clock;
    // Fetches that may pass while a gap's size is not yet known to one
    // instant; at a 1 ms period a request alone spans more than that.
    constexpr int kResolveAttempts = 20;
    const ChannelSetup setup = recording.Setup();
    GapClock clock(setupSent, setupAnswered, recording.period);
    std::array<std::uint16_t, kSampleBufferWords> buffer{};
    std::vector<DecodedSample> batch;
    Outcome outcome;
    auto lastAnswer = Clock::now();
    int unresolved = 0;
    while (interrupted == 0 && Clock::now() < end) {
        const auto sent = Clock::now();
        const int n = ReadSampleBlock(ctx, buffer.data(), kSampleBufferWords);
        const auto answered = Clock::now();
        if (n < 0) {
            ++outcome.failedFetches;
            stream.MarkGap();
            if (LinkLost(ctx)) {
                outcome.deviceLost = true;
                break;
            }
            if (answered - lastAnswer > kSilentDriveLimit) {
                outcome.driveSilent = true;
                break;
            }
            continue;
        }
        lastAnswer = answered;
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
        if (!instants && ++unresolved < kResolveAttempts) {
            continue;
        }
        if (!instants) {
            instants = clock.LikelyInstantsAt(sent, answered);
        }
        unresolved = 0;
        const std::uint64_t counted = stream.NextInstant() + stream.HeldRows();
        const std::uint64_t lost = *instants > counted ? *instants - counted : 0;
        const auto at = static_cast<double>((stream.NextInstant() + 1) * recording.period);
        std::fprintf(stderr, "kelvaractl record: gap after %.3f s: %llu sample instants lost\n",
                     at / 1000.0, static_cast<unsigned long long>(lost));
        stream.ResumeAfterGap(lost);
        clock.Calibrate(sent, answered, stream.NextInstant());
    }
    outcome.endedAfterMs =
        std::chrono::duration<double, std::milli>(Clock::now() - setupSent).count();
    return outcome;
}

// Frames collected before the stop are still fetched; an empty reply ends
// it. True when samples were lost there.
bool FetchTail(modbus_t* ctx, const Recording& recording, RecordingStream& stream) {
    const ChannelSetup setup = recording.Setup();
    std::array<std::uint16_t, kSampleBufferWords> buffer{};
    std::vector<DecodedSample> batch;
    const bool gapOpen = stream.GapOpen();
    for (;;) {
        const int n = ReadSampleBlock(ctx, buffer.data(), kSampleBufferWords);
        if (n < 0) {
            return true;
        }
        if (n == 0) {
            // The instants lost in a gap still open cannot be counted any more:
            // the drive's clock stopped with the stop.
            if (gapOpen) {
                stream.ResumeAfterGap(0);
            }
            return gapOpen;
        }
        batch.clear();
        DecodeSampleWords(buffer.data(), n, setup, batch);
        stream.Add(batch);
    }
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

int RunRecord(const std::vector<std::string>& argsIn) {
    std::vector<std::string> args = argsIn;
    LinkOptions link;
    std::string error;
    if (!ParseLinkOptions(args, link, error)) {
        return Usage(error);
    }
    std::string channelList, csvPath, kvwPath;
    long long period = 0;
    long long seconds = -1;
    if (!TakeTextOption(args, "--channels", channelList) ||
        !TakeTextOption(args, "--csv", csvPath) || !TakeTextOption(args, "--kvw", kvwPath)) {
        return Usage("an option is missing its value");
    }
    if (!TakeIntOption(args, "--period", kMinSamplePeriod, kMaxSamplePeriod, period, error) ||
        !TakeIntOption(args, "--seconds", 0, 24 * 3600, seconds, error)) {
        return Usage(error);
    }
    if (HasUnknownOption(args, error)) {
        return Usage(error);
    }
    if (!args.empty()) {
        return Usage("unexpected argument '" + args[0] + "'");
    }
    if (link.cfg.empty() || channelList.empty() || period == 0 || seconds < 0) {
        return Usage("--cfg, --channels, --period and --seconds are required");
    }
    bool anyNamed = false;
    for (const auto& name : SplitCommas(channelList)) {
        anyNamed = anyNamed || name.empty() || name[0] != '@';
    }
    CReadCfgFile cfg;
    if (!LoadConfig(link.cfg, anyNamed ? kNeedsRecordable : kNeedsNothing, "record", cfg)) {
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

    RecordingStream stream(recording);
    if (!csvPath.empty() && !stream.OpenCsv(csvPath, error)) {
        return Fail(error);
    }
    modbus_t* ctx = OpenLinkOrSayWhy(link);
    if (ctx == nullptr) {
        return 1;
    }
    std::mutex mutex;
    InterruptGuard guard;

    int code = 0;
    const auto words = BuildSampleSetup(recording.period, setup);
    const auto setupSent = std::chrono::steady_clock::now();
    const int written = WriteSampleSetup(ctx, words.data(), code);
    const auto setupAnswered = std::chrono::steady_clock::now();
    if (written != 8) {
        std::string message = U16ToUtf8(
            cfg.GetShowScreenText(68) +
            FormatU16("起始地址%d写入8个数据失败，失败代码:%d, 代码解析:", kSampleSetupRegister,
                      code) +
            ExceptionCodeText(code));
        // The drive may have taken the setup and only its reply was lost.
        int stopCode = 0;
        if (!StopDriveSampling(ctx, mutex, stopCode)) {
            message += "\n" + StopFailureText(stopCode) + "; the drive may still be sampling";
        }
        CloseLink(ctx);
        return Fail(message);
    }

    const Outcome outcome = Collect(ctx, recording, stream, setupSent, setupAnswered,
                                    setupSent + std::chrono::seconds(seconds));
    bool stopped = false;
    if (!outcome.deviceLost) {
        // One more round after a pause: a drive busy for a moment may take it.
        stopped = StopDriveSampling(ctx, mutex, code);
        if (!stopped && !LinkLost(ctx)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            stopped = StopDriveSampling(ctx, mutex, code);
        }
    }
    const bool tailLost = stopped && FetchTail(ctx, recording, stream);
    CloseLink(ctx);

    int status = 0;
    if (outcome.deviceLost) {
        std::fprintf(stderr,
                     "kelvaractl record: the device is gone after %.3f s; the recording ends "
                     "there and what was recorded is kept (partial)\n",
                     outcome.endedAfterMs / 1000.0);
        status = 1;
    } else if (outcome.driveSilent) {
        std::fprintf(stderr,
                     "kelvaractl record: the drive stopped answering after %.3f s; what was "
                     "recorded is kept (partial)\n",
                     outcome.endedAfterMs / 1000.0);
        status = 1;
    }
    if (!outcome.deviceLost && !stopped) {
        std::fprintf(stderr, "kelvaractl record: %s; the drive may still be sampling\n",
                     StopFailureText(code).c_str());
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
        if (stream.InstantsLost() > 0 || tailLost || gapLeft) {
            status = 1;
        }
    }

    if (!csvPath.empty() && !stream.Finish(error)) {
        return Fail(error);
    }
    if (!kvwPath.empty() && !WriteWaveformFile(kvwPath, stream.ToWaveformFile())) {
        return Fail("cannot write " + kvwPath);
    }
    std::printf("%llu sample instants recorded%s\n",
                static_cast<unsigned long long>(stream.RowsWritten()),
                status != 0 ? " (partial)" : "");
    if (interrupted != 0) {
        std::fprintf(stderr, "kelvaractl record: interrupted; sampling stopped on the drive\n");
        return 130;
    }
    return status;
}

const CliCommandRegistration registration({
    "record",
    "  record --cfg FILE --channels CH[,CH...] --period MS --seconds S [--csv FILE]\n"
    "         [--kvw FILE] [link options]\n"
    "         sample up to four variables (names of the configuration or @ADDR:TYPE)",
    RunRecord,
});

}  // namespace

// kelvaractl record: drive-side sampling of up to four variables for a number
// of seconds, with the same set-up, data-rate rule, fetch loop and decoding as
// the waveform page, saved as CSV and/or a recording the page can open.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/text_util.h"
#include "cli/cli_command.h"
#include "cli/link_options.h"
#include "config/read_cfg_file.h"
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

bool WriteText(const std::string& path, const std::string& text) {
    return WriteFileAtomically(path, text);
}

// Writes 0 to the start register, with the retries of an ordinary write.
bool StopSampling(modbus_t* ctx, std::mutex& mutex, int& code) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::lock_guard<std::mutex> lock(mutex);
        if (WriteRegisterEx(ctx, kSampleSetupRegister, 0, code) == 1) {
            return true;
        }
    }
    return false;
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
    const std::string cfgPath = link.cfg;

    CReadCfgFile cfg;
    if (!std::ifstream(cfgPath)) {
        return Fail("cannot read configuration " + cfgPath);
    }
    cfg.ReadConfigFile(cfgPath);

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

    modbus_t* ctx = OpenLinkOrSayWhy(link);
    if (ctx == nullptr) {
        return 1;
    }
    std::mutex mutex;
    InterruptGuard guard;

    int code = 0;
    const auto words = BuildSampleSetup(recording.period, setup);
    int written = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        written = WriteSampleSetup(ctx, words.data(), code);
    }
    if (written != 8) {
        const std::string message = U16ToUtf8(
            cfg.GetShowScreenText(68) +
            FormatU16("起始地址%d写入8个数据失败，失败代码:%d, 代码解析:", kSampleSetupRegister,
                      code) +
            ExceptionCodeText(code));
        CloseLink(ctx);
        return Fail(message);
    }

    LockedModbusLink samplingLink(ctx, mutex);
    SamplingShared shared;
    shared.SetChannels(setup);
    shared.pageActive = true;
    shared.samplingRunning = true;
    std::atomic<int> connected{1};
    std::atomic<std::uint8_t> commError{0};
    SamplingLoop loop(samplingLink, shared, connected, commError,
                      [&recording](std::uint64_t, std::vector<DecodedSample>&& batch) {
                          for (const auto& s : batch) {
                              recording.Add(s);
                          }
                      });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (interrupted == 0 && std::chrono::steady_clock::now() < end) {
        loop.FetchOnce();
    }
    const bool stopped = StopSampling(ctx, mutex, code);
    // Frames collected before the stop are still fetched; an empty reply ends it.
    while (stopped && loop.FetchOnce() > 0) {
    }
    CloseLink(ctx);
    if (!stopped) {
        return Fail(U16ToUtf8(
            FormatU16("地址%d写入失败，失败代码:%d, 代码解析:", kSampleSetupRegister, code) +
            ExceptionCodeText(code)));
    }

    if (!csvPath.empty() && !WriteText(csvPath, RecordingCsv(recording))) {
        return Fail("cannot write " + csvPath);
    }
    if (!kvwPath.empty() && !WriteWaveformFile(kvwPath, RecordingToWaveformFile(recording))) {
        return Fail("cannot write " + kvwPath);
    }
    std::size_t instants = 0;
    for (const auto& v : recording.values) {
        instants = std::max(instants, v.size());
    }
    std::printf("%zu sample instants recorded\n", instants);
    if (interrupted != 0) {
        std::fprintf(stderr, "kelvaractl record: interrupted; sampling stopped on the drive\n");
        return 130;
    }
    return 0;
}

const CliCommandRegistration registration({
    "record",
    "  record --cfg FILE --channels CH[,CH...] --period MS --seconds S [--csv FILE]\n"
    "         [--kvw FILE] [link options]\n"
    "         sample up to four variables (names of the configuration or @ADDR:TYPE)",
    RunRecord,
});

}  // namespace

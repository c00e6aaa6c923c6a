// kelvaractl status: one poll of the status page, printed as the page would
// show it; --watch repeats it, --csv logs the values over time.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/os_file.h"
#include "base/os_time.h"
#include "base/text_util.h"
#include "cli/cli_command.h"
#include "cli/cli_link.h"
#include "cli/link_options.h"
#include "config/read_cfg_file.h"
#include "drive/app/kelvara_app.h"
#include "drive/status/alarm_history.h"
#include "drive/status/status_alarm.h"
#include "drive/status/status_io.h"
#include "drive/status/status_poll.h"
#include "drive/status/status_values.h"
#include "link/modbus_link.h"

namespace {

volatile std::sig_atomic_t interrupted = 0;

void OnSignal(int) {
    interrupted = 1;
}

int UsageError(const std::string& why) {
    std::fprintf(stderr, "kelvaractl status: %s\n", why.c_str());
    return 2;
}

// Takes "--csv FILE" (or "--csv=FILE") out of `args`.
bool TakeCsvOption(std::vector<std::string>& args, std::string& path, std::string& error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string value;
        std::size_t taken = 1;
        if (args[i] == "--csv") {
            taken = 2;
            if (i + 1 < args.size()) {
                value = args[i + 1];
            }
        } else if (args[i].rfind("--csv=", 0) == 0) {
            value = args[i].substr(6);
        } else {
            continue;
        }
        if (value.empty()) {
            error = "--csv needs a file name";
            return false;
        }
        path = value;
        const auto first = args.begin() + static_cast<std::ptrdiff_t>(i);
        args.erase(first, first + static_cast<std::ptrdiff_t>(taken));
        return true;
    }
    return true;
}

std::string LocalTimestamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    const std::tm local = LocalCalendarTime(seconds);
    char text[64];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(text + n, sizeof text - n, ".%03d", static_cast<int>(ms));
    return text;
}

// Rows are appended with one write each: a log that grows for hours is never
// rewritten, and an interrupted run leaves every earlier row intact. "-" is
// stdout, which then carries the rows alone.
class CsvLog {
public:
    ~CsvLog() {
        if (fd_ >= 0) {
            osfile::Close(fd_);
        }
    }
    bool Open(const std::string& path, const CReadCfgFile& cfg) {
        path_ = path;
        toStdout_ = path == "-";
        if (!toStdout_) {
            fd_ = osfile::OpenForAppend(path);
            if (fd_ < 0) {
                return false;
            }
            if (osfile::Size(fd_) > 0) {
                return true;
            }
        }
        std::string header = "time";
        for (std::size_t r = 0; r < cfg.servoStates.size(); ++r) {
            header +=
                "," + CsvField(U16ToUtf8(cfg.GetServoStateField(static_cast<int>(r), kStateName)));
        }
        return Append(header);
    }
    bool Append(const std::string& row) {
        const std::string line = row + "\r\n";
        if (toStdout_) {
            return std::fwrite(line.data(), 1, line.size(), stdout) == line.size() &&
                   std::fflush(stdout) == 0;
        }
        const long long before = osfile::Size(fd_);
        if (osfile::WriteAll(fd_, line.data(), line.size())) {
            return true;
        }
        // A row cut short would have the next one glued onto its rest: the
        // file goes back to its last whole row.
        if (before >= 0) {
            std::error_code ec;
            std::filesystem::resize_file(path_, static_cast<std::uintmax_t>(before), ec);
        }
        return false;
    }
    const std::string& path() const { return path_; }
    bool ToStdout() const { return toStdout_; }

private:
    int fd_ = -1;
    std::string path_;
    bool toStdout_ = false;
};

std::string CheckDigits(const CReadCfgFile& cfg, IoSide side,
                        const std::vector<std::uint8_t>& bits) {
    std::string digits;
    for (const bool on : IoCheckStates(cfg, side, bits)) {
        digits += on ? '1' : '0';
    }
    return digits;
}

// A watch keeps the alarm history as the window does: each change of the code
// it reads becomes a line beside the change journal.
struct AlarmWatch {
    AlarmHistory* history = nullptr;
    int station = 0;
};

// One poll: prints what the page would show and logs the values. False when a
// read failed (the message is on stderr).
bool PollOnce(CliLink& link, const CReadCfgFile& cfg, StateImage& image,
              std::vector<std::uint8_t>& inputs, std::vector<std::uint8_t>& outputs, CsvLog* csv,
              const AlarmWatch& watch = {}) {
    // The poll's requests in one job, as the page sends them one after another.
    struct Reads {
        StateReadResult state;
        IoReadResult io;
    };
    const Reads reads = link.Run([&](LinkPort* port) {
        Reads r{ReadStateBlocks(port, image), {}};
        if (r.state.ok) {
            r.io = ReadIoBits(port, inputs, outputs);
        }
        return r;
    });
    const StateReadResult& state = reads.state;
    if (!state.ok) {
        std::fprintf(stderr, "%s\n", U16ToUtf8(BlockReadMessage(state)).c_str());
        return false;
    }
    if (watch.history != nullptr) {
        const std::uint16_t code = AlarmCode(image);
        bool written = true;
        watch.history->Note(watch.station, {}, code, U16ToUtf8(AlarmName(cfg, code)), &written);
        if (!written) {
            std::fprintf(stderr, "kelvaractl status: %s: the alarm change cannot be recorded\n",
                         watch.history->Path().string().c_str());
        }
    }
    const IoReadResult& io = reads.io;
    if (!io.ok()) {
        const bool in = !io.inputs;
        std::fprintf(stderr, "kelvaractl status: reading %zu %s from 0 failed\n",
                     (in ? inputs : outputs).size(), in ? "discrete inputs" : "coils");
        return false;
    }
    std::string out;
    std::string row = LocalTimestamp();
    for (std::size_t r = 0; r < cfg.servoStates.size(); ++r) {
        const int i = static_cast<int>(r);
        const std::string value = U16ToUtf8(StateValueText(cfg, i, true, image));
        out += U16ToUtf8(cfg.GetServoStateField(i, kStateName)) + "\t" + value + "\t" +
               U16ToUtf8(cfg.GetServoStateField(i, kStateUnit)) + "\n";
        row += "," + CsvField(value);
    }
    // The page's box wants CR LF; a terminal or a pipe wants one line end.
    std::string alarm = U16ToUtf8(AlarmText(cfg, AlarmCode(image)));
    for (std::size_t at = alarm.find("\r\n"); at != std::string::npos;
         at = alarm.find("\r\n", at)) {
        alarm.erase(at, 1);
    }
    out += alarm;
    out += "IN " + CheckDigits(cfg, IoSide::Input, inputs) + "\n";
    out += "OUT " + CheckDigits(cfg, IoSide::Output, outputs) + "\n";
    if (csv == nullptr || !csv->ToStdout()) {
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fflush(stdout);
    }
    if (csv != nullptr && !csv->Append(row)) {
        std::fprintf(stderr,
                     "kelvaractl status: %s: this row could not be written (disk full?); the "
                     "file keeps its whole rows\n",
                     csv->path().c_str());
        return false;
    }
    return true;
}

int RunStatus(const std::vector<std::string>& arguments) {
    std::vector<std::string> args = arguments;
    LinkOptions link;
    std::string error;
    long long watchMs = 0;
    std::string csvPath;
    if (!ParseLinkOptions(args, link, error) ||
        !TakeIntOption(args, "--watch", 1, 86400000, watchMs, error) ||
        !TakeCsvOption(args, csvPath, error) || HasUnknownOption(args, error)) {
        return UsageError(error);
    }
    if (!args.empty()) {
        return UsageError("unexpected argument '" + args.front() + "'");
    }
    if (link.device.empty()) {
        return UsageError("give the line with --device PATH or --port COMn");
    }
    CReadCfgFile cfg;
    if (!LoadConfig(ConfigPath(link), kNeedsStates, "status", cfg)) {
        return 2;
    }

    CsvLog csv;
    if (!csvPath.empty() && !csv.Open(csvPath, cfg)) {
        std::fprintf(stderr, "kelvaractl status: %s: cannot be opened for writing\n",
                     csvPath.c_str());
        return 1;
    }
    CliLink line;
    if (!line.Open(link)) {
        return 1;
    }

    StateImage image{};
    std::vector<std::uint8_t> inputs(static_cast<std::size_t>(IoBitCount(cfg, IoSide::Input)));
    std::vector<std::uint8_t> outputs(static_cast<std::size_t>(IoBitCount(cfg, IoSide::Output)));
    CsvLog* log = csvPath.empty() ? nullptr : &csv;

    int status = 0;
    if (watchMs == 0) {
        status = PollOnce(line, cfg, image, inputs, outputs, log) ? 0 : 1;
    } else {
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
        AlarmHistory history(AlarmHistoryPath(CliJournalPath(link)));
        const AlarmWatch watch{&history, link.station};
        const auto period = std::chrono::milliseconds(watchMs);
        auto next = std::chrono::steady_clock::now();
        bool first = true;
        while (interrupted == 0) {
            if (!first && !(log != nullptr && log->ToStdout())) {
                std::fputs("\n", stdout);
            }
            first = false;
            // A failed poll is reported and the watch goes on: a machine being
            // logged must not lose its log to one disturbed frame.
            if (!PollOnce(line, cfg, image, inputs, outputs, log, watch)) {
                status = 1;
                // A device that went away (an adapter unplugged, a simulated
                // drive started again) is opened anew for the next poll, so
                // the watch follows the drive once it is back.
                if (line.Run([](LinkPort* port) { return LinkLost(port); })) {
                    line.Open(link);
                }
            }
            next += period;
            const auto now = std::chrono::steady_clock::now();
            if (next < now) {
                next = now;  // a slow poll delays the next one instead of bunching them
            }
            while (interrupted == 0 && std::chrono::steady_clock::now() < next) {
                std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                    next - std::chrono::steady_clock::now(), std::chrono::milliseconds(20)));
            }
        }
    }
    line.Stop();
    return status;
}

const CliCommandRegistration kRegistration({
    "status",
    "  status [LINK OPTIONS] [--cfg FILE] [--watch MS] [--csv FILE]\n"
    "                       read the state values, the alarm and the digital IO once and\n"
    "                       print them as the status page shows them; --watch repeats\n"
    "                       every MS milliseconds until interrupted and records each change\n"
    "                       of the alarm code in the alarm history (see alarms); --csv\n"
    "                       appends one row of values per poll to FILE",
    RunStatus,
});

}  // namespace

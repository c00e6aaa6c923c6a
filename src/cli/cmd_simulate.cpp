// kelvaractl simulate: a simulated drive on a pseudo-terminal, for trying the
// program (or scripts) without hardware. Prints the line's path first; when
// stdin is a pipe or file it reads control commands from it.

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_command.h"
#include "cli/link_options.h"
#include "sim/control_channel.h"
#include "sim/sim_drive.h"

namespace {

// Turns the command line into one sim::SimOptions, starts a sim::SimDrive from it and keeps the
// process alive until a stop signal arrives. RunSimulate does the parsing and then waits on the
// main thread, while ControlLoop, on a second thread, feeds lines from stdin to the same drive.
// The order of start and end matters: signals are blocked before threads are created, and the
// control thread is woken through a pipe and joined before the pipe is closed and the drive
// stopped.
constexpr const char* kUsage =
    "  simulate --cfg FILE [--station N | --stations LIST] [--baud N] [--motion still|demo]\n"
    "           [--seed N] [--wire-baud line|off|N] [--turnaround-us N]\n"
    "           [--link PATH] [--store FILE] [--silent-on-bad-crc]\n"
    "           [--adapter-latency MS [--adapter-jitter MS]]\n"
    "      serve a simulated drive on a pseudo-terminal until SIGINT or SIGTERM;\n"
    "      prints the line's path; control commands on stdin (drop N, crc N,\n"
    "      alarm CODE, alarm 0, ...). --motion demo runs a repeating move;\n"
    "      replies take the wire time of the baud rate the program sets\n"
    "      (--wire-baud line, the default), of N bit/s, or none (off);\n"
    "      --baud N fixes the drive's own rate: a program at another rate\n"
    "      gets garbage or silence; --stations 1-12 or 1,3,5 puts several\n"
    "      drives on the line, each with its own registers (and --store FILE.N);\n"
    "      only the addressed one answers; 'select N' points the control\n"
    "      commands at one of them (the first until then); --adapter-latency MS\n"
    "      hands replies over as a USB adapter does: held until 62 bytes are\n"
    "      gathered or its MS timer runs out, plus up to --adapter-jitter MS\n"
    "      ('adapter MS [JITTER]' on stdin changes it, 'adapter 0' ends it)";

// The whole text must be one decimal number: strtol stops at the first character it cannot use, so
// "12x" leaves `end` on the x and is refused. The range is checked on the long, before the cast to
// int can lose anything.
std::optional<int> ParseInt(const std::string& text, int low, int high) {
    if (text.empty()) {
        // strtol would turn empty text into 0 with `end` on the terminator, which would pass as a
        // real 0 wherever the range starts there, as for --seed.
        return std::nullopt;
    }
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || value < low || value > high) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

// The rates a pseudo-terminal reports back to the drive.
bool IsLineRate(int baud) {
    for (int rate : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400}) {
        if (baud == rate) {
            return true;
        }
    }
    return false;
}

// Exit code 2 marks a bad command line; a drive that fails to start gives 1 instead.
int Usage(const std::string& why) {
    std::fprintf(stderr, "kelvaractl simulate: %s\nusage:\n%s\n", why.c_str(), kUsage);
    return 2;
}

// Answers control commands until stdin ends or `stopFd` becomes readable.
// The end of stdin does not stop the drive: it may run in the background.
void ControlLoop(sim::SimDrive& drive, int stopFd) {
    // Holds the unfinished line between reads, as a read can end anywhere: after "drop 3\nala" the
    // first command runs and "ala" waits here for its newline.
    std::string pending;
    for (;;) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            continue;
        }
        // The stop pipe is looked at before stdin, so a steady stream of commands cannot delay the
        // end. Past this point poll has reported something on stdin, so the read below does not
        // wait.
        if ((fds[1].revents & POLLIN) != 0) {
            return;
        }
        char buffer[1024];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        // One read may bring several commands or none that is complete; each whole line is taken
        // out of `pending` before it runs.
        for (std::size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, eol);
            pending.erase(0, eol + 1);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            if (line.find_first_not_of(" \t") == std::string::npos) {
                continue;
            }
            // Flushed for each command, since stdout into a pipe is buffered in blocks and a
            // script waiting for the answer would not see it.
            std::printf("%s\n", sim::RunControlCommand(drive, line).c_str());
            std::fflush(stdout);
        }
    }
}

int RunSimulate(const std::vector<std::string>& args) {
    sim::SimOptions options;
    // A simulated line feels like the real one unless told otherwise.
    options.wireBaud = sim::SimOptions::kWireFollowLine;
    bool turnaroundGiven = false;
    bool stationGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        // Moves `i` onto the value, so a branch may call it only once, and only after `hasValue`
        // was found true. With "--seed 7" at i = 0 it returns args[1], and the loop goes on at 2.
        // `a` still refers to the option's name afterwards.
        auto value = [&]() -> const std::string& { return args[++i]; };
        // Tested before `hasValue` because this option takes no value and may be the last word.
        if (a == "--silent-on-bad-crc") {
            options.silentOnBadCrc = true;
        } else if (!hasValue) {
            return Usage(a == "--cfg" || a == "--station" || a == "--wire-baud" ||
                                 a == "--turnaround-us" || a == "--link" || a == "--store" ||
                                 a == "--motion" || a == "--seed" || a == "--baud" ||
                                 a == "--stations" || a == "--adapter-latency" ||
                                 a == "--adapter-jitter"
                             ? "option " + a + " needs a value"
                             : "unexpected argument " + a);
        } else if (a == "--cfg") {
            options.cfgPath = value();
        } else if (a == "--link") {
            options.linkPath = value();
        } else if (a == "--store") {
            options.storePath = value();
        } else if (a == "--station") {
            const auto n = ParseInt(value(), 1, 50);
            if (!n)
                return Usage("--station must be 1..50");
            options.station = *n;
            stationGiven = true;
        } else if (a == "--stations") {
            if (!ParseNumberList(value(), 1, 50, options.stations))
                return Usage("--stations must be a list of 1..50 like 1-12 or 1,3,5");
        } else if (a == "--baud") {
            const auto n = ParseInt(value(), 1, 10000000);
            if (!n || !IsLineRate(*n))
                return Usage(
                    "--baud must be one of 1200, 2400, 4800, 9600, 19200, 38400, "
                    "57600, 115200, 230400");
            options.fixedBaud = *n;
        } else if (a == "--wire-baud") {
            const std::string& v = value();
            // The words "line" and "off" simply give no number here; 0 is refused too, so "off" is
            // the way to ask for no wire time.
            const auto n = ParseInt(v, 1, 10000000);
            if (v == "line") {
                options.wireBaud = sim::SimOptions::kWireFollowLine;
            } else if (v == "off") {
                options.wireBaud = sim::SimOptions::kWireOff;
            } else if (n) {
                options.wireBaud = *n;
            } else {
                return Usage("--wire-baud must be line, off or a positive number of bit/s");
            }
        } else if (a == "--motion") {
            const std::string& v = value();
            if (v == "still") {
                options.motion = sim::SimMotion::Still;
            } else if (v == "demo") {
                options.motion = sim::SimMotion::Demo;
            } else {
                return Usage("--motion must be still or demo");
            }
        } else if (a == "--seed") {
            const auto n = ParseInt(value(), 0, 2147483647);
            if (!n)
                return Usage("--seed must be a number from 0 to 2147483647");
            options.seed = static_cast<std::uint32_t>(*n);
        } else if (a == "--adapter-latency" || a == "--adapter-jitter") {
            const auto n = ParseInt(value(), 0, 1000);
            if (!n)
                return Usage(a + " must be a number of milliseconds from 0 to 1000");
            (a == "--adapter-latency" ? options.adapterLatencyMs : options.adapterJitterMs) = *n;
        } else if (a == "--turnaround-us") {
            const auto n = ParseInt(value(), 0, 10000000);
            if (!n)
                return Usage("--turnaround-us must be a number of microseconds");
            options.turnaroundUs = *n;
            turnaroundGiven = true;
        } else {
            return Usage("unexpected argument " + a);
        }
    }
    if (options.cfgPath.empty()) {
        return Usage("--cfg FILE is required");
    }
    // Checked after the loop so that the two options may come in either order. A jitter of 0
    // passes on its own.
    if (options.adapterJitterMs > 0 && options.adapterLatencyMs == 0) {
        return Usage("--adapter-jitter needs --adapter-latency");
    }
    // The flag is needed because a station number alone does not show whether the user gave it.
    if (stationGiven && !options.stations.empty()) {
        return Usage("give either --station or --stations");
    }
    // The demo's own turnaround is only a default: an explicit --turnaround-us wins, even when it
    // stands before --motion or is 0.
    if (options.motion == sim::SimMotion::Demo && !turnaroundGiven) {
        options.turnaroundUs = sim::kDemoTurnaroundUs;
    }

    // Signals are taken by sigwait below, never by a thread of the drive.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // New threads inherit this mask, so it has to be set before the drive and the control thread
    // start. A signal that arrives during the start stays pending until sigwait takes it.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    sim::SimDrive drive(options);
    std::string error;
    if (!drive.Start(&error)) {
        std::fprintf(stderr, "kelvaractl simulate: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", drive.SlavePath().c_str());
    std::fflush(stdout);

    // -1 marks an end that was never opened, so the closing loop can skip it. If the pipe cannot
    // be made, the drive still runs, without control commands.
    int stopPipe[2] = {-1, -1};
    std::thread control;
    // A terminal is not read: a background job reading it would be stopped.
    if (!::isatty(STDIN_FILENO) && ::pipe(stopPipe) == 0) {
        control = std::thread(ControlLoop, std::ref(drive), stopPipe[0]);
    }
    int signal = 0;
    sigwait(&stopSignals, &signal);
    // Still joinable when ControlLoop has already returned at the end of stdin; the byte then
    // stays unread and the join returns at once.
    if (control.joinable()) {
        const char c = 1;
        [[maybe_unused]] const ssize_t n = ::write(stopPipe[1], &c, 1);
        control.join();
    }
    // Closed only after the join, because ControlLoop polls the read end until it returns.
    for (int fd : stopPipe) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    // By now no control command can be running against the drive.
    drive.Stop();
    return 0;
}

const CliCommandRegistration kSimulate{{"simulate", kUsage, RunSimulate}};

}  // namespace

// kelvaractl: the scriptable face of the core.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "cli/cli_command.h"
#include "cli/trace_option.h"
#include "link/rtu_transaction.h"

std::vector<CliCommand>& CliCommands() {
    static std::vector<CliCommand> commands;
    return commands;
}

namespace {

void PrintUsage(std::FILE* out) {
    std::fprintf(out, "usage: kelvaractl COMMAND [ARGS...]\n\ncommands:\n");
    for (const auto& c : CliCommands()) {
        std::fprintf(out, "%s\n", c.usage);
    }
}

// The edge of every command: whatever a command did not catch ends it with a
// message and a failure status instead of an abort.
int RunGuarded(const CliCommand& command, const std::vector<std::string>& args) {
    try {
        const int status = command.run(args);
        // The drive's own refusals come with their code and text; a request
        // that got no usable answer at all is explained here, once.
        if (status == 1) {
            const std::string words = rtu::TxFailureWords(rtu::LastTx());
            if (!words.empty()) {
                std::fprintf(stderr, "kelvaractl %s: %s\n", command.name, words.c_str());
            }
        }
        return status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kelvaractl %s: %s\n", command.name, e.what());
    } catch (...) {
        std::fprintf(stderr, "kelvaractl %s: unexpected failure\n", command.name);
    }
    return 1;
}

// What every command that talks to a drive understands, with the values
// used when an option is not given.
constexpr const char* kLinkOptionsHelp =
    "\nlink options:\n"
    "  --device PATH         the serial device; for the simulated drive the path that\n"
    "                        `kelvaractl simulate` prints (or its --link path)\n"
    "  --port COMn           a port name, through the port table (COM1 = /dev/ttyUSB0 ...)\n"
    "  --port-map COMn=PATH  point a port name at a device (repeatable)\n"
    "  --baud N              4800, 9600, 19200, 38400, 57600 or 115200 (default 115200)\n"
    "  --station N           the drive's station, 1..247 (default 1)\n"
    "  --timeout MS          how long to wait for a reply, 1..60000 (default 100)\n"
    "  --cfg FILE            the configuration (default: Language/Define.cfg next to\n"
    "                        kelvaractl, else data/Language/Define.cfg of the source tree)\n"
    "  --trace FILE          every frame sent and received as a CSV row, written as it\n"
    "                        happens (- for stderr)\n";

constexpr const char* kRecordHelp =
    "\nchannels: names of the recordable variables (`kelvaractl channels` lists them)\n"
    "or @ADDR:TYPE with ADDR 0..65535 and TYPE one of INT16S, UINT16S, INT32S, UINT32S\n"
    "(the 32-bit types take ADDR and ADDR + 1); --channels, --period and --seconds are\n"
    "required\n";

// Commands that work on files or start the simulated drive: no link options.
bool TalksToADrive(const std::string& name) {
    return name != "config" && name != "kvw" && name != "simulate" && name != "channels";
}

bool WantsHelp(const std::vector<std::string>& args) {
    for (const auto& a : args) {
        if (a == "--help" || a == "-h") {
            return true;
        }
    }
    return false;
}

int PrintCommandHelp(const CliCommand& command) {
    std::printf("usage: kelvaractl %s ...\n%s\n", command.name, command.usage);
    if (std::strcmp(command.name, "record") == 0) {
        std::fputs(kRecordHelp, stdout);
    }
    if (TalksToADrive(command.name)) {
        std::fputs(kLinkOptionsHelp, stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        PrintUsage(stderr);
        return 2;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        PrintUsage(stdout);
        return 0;
    }
    if (args[0] == "--version" || args[0] == "-V") {
        std::printf("kelvaractl %s\n", KELVARA_VERSION);
        return 0;
    }
    std::string traceError;
    if (!TakeTraceOption(args, traceError)) {
        std::fprintf(stderr, "kelvaractl: %s\n", traceError.c_str());
        return 2;
    }
    // Options may stand before the command word: the first word that is not an
    // option (or an option's value) names the command.
    for (std::size_t i = 0; i < args.size(); ++i) {
        for (const auto& c : CliCommands()) {
            if (args[i] == c.name) {
                std::vector<std::string> rest;
                rest.insert(rest.end(), args.begin(), args.begin() + static_cast<long>(i));
                rest.insert(rest.end(), args.begin() + static_cast<long>(i) + 1, args.end());
                if (WantsHelp(rest)) {
                    return PrintCommandHelp(c);
                }
                const int status = RunGuarded(c, rest);
                EndTrace();
                return status;
            }
        }
    }
    std::fprintf(stderr, "kelvaractl: unknown command\n");
    PrintUsage(stderr);
    return 2;
}

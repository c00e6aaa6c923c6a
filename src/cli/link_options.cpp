/*
 * Takes the shared options off the command line and finds and loads the configuration. The Take
 * functions remove what they recognise from the argument list, so they run first and
 * HasUnknownOption then judges what is left. ParseLinkOptions fills a LinkOptions; ConfigPath
 * prefers the file named there to its own search, and LoadConfig checks and reads the path it is
 * given. ParseLinkOptions and TakeIntOption report through `error`, while LoadConfig prints its
 * message itself.
 */
#include "cli/link_options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "base/input_file.h"
#include "drive/app/kelvara_app.h"
#include "link/line_stats.h"
#include "link/modbus_link.h"
#include "link/port_names.h"
#include "link/turnaround.h"

namespace {

bool IsSupportedBaud(long long baud) {
    for (long long b : {4800, 9600, 19200, 38400, 57600, 115200}) {
        if (b == baud) {
            return true;
        }
    }
    return false;
}

// Printed as the program ends, whichever way the command returned, so the
// figures also tell why a command failed.
void PrintLineStatsAtExit() {
    std::fputs(FormatLineStats(CurrentLineStats()).c_str(), stderr);
    std::fputs(TurnaroundText(MeasureTurnaround(traffic::Since(0), lastBaudRate)).c_str(), stderr);
}

// Takes every "--stats" flag; the figures then follow the command on stderr.
void TakeStatsFlag(std::vector<std::string>& args) {
    bool wanted = false;
    // erase returns the element after the removed one, so the iterator advances only in the other
    // branch; otherwise the argument after a flag would be skipped.
    for (auto it = args.begin(); it != args.end();) {
        if (*it == "--stats") {
            wanted = true;
            it = args.erase(it);
        } else {
            ++it;
        }
    }
    // atexit runs a function once for each registration, so without this flag a second parse with
    // --stats would print the figures twice.
    static bool registered = false;
    if (wanted && !registered) {
        registered = true;
        std::atexit(PrintLineStatsAtExit);
    }
}

}  // namespace

// Returns 1 when the option was taken, 0 when it is absent and -1 when its value is missing. Only
// the first occurrence goes; a repeated one stays in `args`, where another call can take it or
// HasUnknownOption reports it.
int TakeOption(std::vector<std::string>& args, const std::string& name, std::string& value) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == name) {
            if (i + 1 >= args.size()) {
                return -1;
            }
            // The next argument is the value whatever it looks like, which is what lets "--csv -"
            // and "--from -5" work.
            value = args[i + 1];
            args.erase(args.begin() + static_cast<long>(i),
                       args.begin() + static_cast<long>(i) + 2);
            return 1;
        }
        // For "--baud=9600" the name has 6 characters, so the value starts at 7. "--baud=" counts
        // as taken with an empty value, which the caller has to judge.
        if (args[i].rfind(name + "=", 0) == 0) {
            value = args[i].substr(name.size() + 1);
            args.erase(args.begin() + static_cast<long>(i));
            return 1;
        }
    }
    return 0;
}

bool ParseInteger(const std::string& text, long long min, long long max, long long& value) {
    // Twenty characters are enough for the longest long long, a minus sign and 19 digits.
    if (text.empty() || text.size() > 20) {
        return false;
    }
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would make
    // a good number look bad.
    errno = 0;
    long long v = std::strtoll(text.c_str(), &end, 10);
    // Refuses overflow, text without digits, trailing characters as in "12x", and numbers out of
    // range. `value` is left alone, so a caller's default survives.
    if (errno != 0 || end == text.c_str() || *end != '\0' || v < min || v > max) {
        return false;
    }
    value = v;
    return true;
}

bool TakeIntOption(std::vector<std::string>& args, const std::string& name, long long min,
                   long long max, long long& value, std::string& error) {
    std::string text;
    int taken = TakeOption(args, name, text);
    if (taken < 0) {
        error = name + " needs a value";
        return false;
    }
    // An absent option leaves `value` as it was and counts as success; the range is checked only
    // for a value that was given.
    if (taken > 0 && !ParseInteger(text, min, max, value)) {
        error = name + " must be an integer from " + std::to_string(min) + " to " +
                std::to_string(max) + ", not '" + text + "'";
        return false;
    }
    return true;
}

bool ParseLinkOptions(std::vector<std::string>& args, LinkOptions& options, std::string& error) {
    TakeStatsFlag(args);
    // The table of port names: defaults, then ports.ini beside the program,
    // then the command line.
    LoadPortsFile(ExecutableDir() / "ports.ini");
    std::string map;
    // Runs until no --port-map is left, so the option may be repeated and the assignments apply in
    // the order given.
    for (int taken; (taken = TakeOption(args, "--port-map", map)) != 0;) {
        if (taken < 0 || !ApplyPortAssignment(map)) {
            error = "--port-map needs COMn=PATH with n from 1 to 10";
            return false;
        }
    }

    std::string device;
    std::string port;
    int hasDevice = TakeOption(args, "--device", device);
    int hasPort = TakeOption(args, "--port", port);
    if (hasDevice < 0 || hasPort < 0) {
        error = hasDevice < 0 ? "--device needs a path" : "--port needs a name like COM1";
        return false;
    }
    if (hasDevice > 0 && hasPort > 0) {
        error = "give either --device or --port, not both";
        return false;
    }
    if (hasPort > 0) {
        // Looks the name up in the port table, so ports.ini and every --port-map must have been
        // applied by now.
        device = PortDeviceForName(port);
        if (device.empty()) {
            error = "--port must be COM1 to COM10, not '" + port + "'";
            return false;
        }
    }
    // Refuses "--device=". With this and the check above, an empty options.device means that
    // neither option was given.
    if (hasDevice > 0 && device.empty()) {
        error = "--device needs a path";
        return false;
    }
    options.device = device;

    // Starts from the value already in `options`, so without --baud that value is kept, though it
    // still has to pass the list of supported rates.
    long long baud = options.baud;
    if (!TakeIntOption(args, "--baud", 1, 10000000, baud, error)) {
        return false;
    }
    if (!IsSupportedBaud(baud)) {
        error = "--baud must be one of 4800, 9600, 19200, 38400, 57600, 115200";
        return false;
    }
    options.baud = static_cast<int>(baud);

    long long station = options.station;
    // 1 to 247 are the addresses of single Modbus stations; 0 is the broadcast address, which no
    // station answers.
    if (!TakeIntOption(args, "--station", 1, 247, station, error)) {
        return false;
    }
    options.station = static_cast<int>(station);

    long long timeout = options.responseTimeoutMs;
    if (!TakeIntOption(args, "--timeout", 1, 60000, timeout, error)) {
        return false;
    }
    options.responseTimeoutMs = static_cast<int>(timeout);

    if (TakeOption(args, "--cfg", options.cfg) < 0) {
        error = "--cfg needs a file";
        return false;
    }
    const int journal = TakeOption(args, "--journal", options.journal);
    if (journal < 0 || (journal > 0 && options.journal.empty())) {
        error = "--journal needs a file";
        return false;
    }
    return true;
}

bool HasUnknownOption(const std::vector<std::string>& args, std::string& error) {
    for (const auto& a : args) {
        // Negative numbers are values, not options.
        if (a.size() > 1 && a[0] == '-' && !(a[1] >= '0' && a[1] <= '9')) {
            error = "unknown option '" + a + "'";
            return true;
        }
    }
    return false;
}

const char* LinkOpenErrorText(LinkOpenError error) {
    // There is no default label, so a compiler can warn when a new LinkOpenError has no text;
    // Other leaves the switch for the general sentence.
    switch (error) {
        case LinkOpenError::None:
            return "no error";
        case LinkOpenError::CreateFailed:
            return "the port settings were refused";
        case LinkOpenError::PermissionDenied:
            return "permission denied (is the user allowed to use serial ports, e.g. in group "
                   "dialout?)";
        case LinkOpenError::Busy:
            return "the port is in use by another program";
        case LinkOpenError::NotFound:
            return "no such device (is the adapter plugged in?)";
        case LinkOpenError::Other:
            break;
    }
    return "the port could not be opened";
}

namespace {

// Where a user would put it: beside the program, as the window program reads
// it; else the demo configuration of the source tree the program was built in.
std::filesystem::path FindDefaultConfig() {
    // With an error_code is_regular_file does not throw, so a directory that cannot be read just
    // counts as not holding the file.
    std::error_code ec;
    const std::filesystem::path exeDir = ExecutableDir();
    const auto beside = exeDir / "Language" / "Define.cfg";
    if (std::filesystem::is_regular_file(beside, ec)) {
        return beside;
    }
    for (std::filesystem::path dir = exeDir; !dir.empty(); dir = dir.parent_path()) {
        const auto inTree = dir / "data" / "Language" / "Define.cfg";
        if (std::filesystem::is_regular_file(inTree, ec)) {
            return inTree;
        }
        // The parent of a root directory is the root itself, so without this break the walk
        // upwards would never end.
        if (dir == dir.parent_path()) {
            break;
        }
    }
    return {};
}

}  // namespace

std::filesystem::path ConfigPath(const LinkOptions& options) {
    // A file named by the user is returned unchecked; LoadConfig finds out whether it can be read.
    // An empty result means that the search found nothing, which LoadConfig refuses.
    if (!options.cfg.empty()) {
        return options.cfg;
    }
    // Said once: which file the values and names on the screen came from.
    static const std::filesystem::path found = [] {
        std::filesystem::path p = FindDefaultConfig();
        if (!p.empty()) {
            std::fprintf(stderr, "kelvaractl: configuration %s\n", p.string().c_str());
        }
        return p;
    }();
    return found;
}

namespace {

// The first thing `needs` names that `cfg` lacks, or nothing.
const char* MissingFromConfig(const CReadCfgFile& cfg, unsigned needs) {
    // `needs` is a set of bits, each tested on its own. For the parameters one filled table is
    // enough.
    if ((needs & kNeedsParameters) != 0) {
        bool any = false;
        for (const auto& table : cfg.parameterTables) {
            any = any || !table.empty();
        }
        if (!any) {
            return "it holds no parameter table";
        }
    }
    if ((needs & kNeedsStates) != 0 && cfg.servoStates.empty()) {
        return "it holds no state values";
    }
    if ((needs & kNeedsCam) != 0 && cfg.ecamAddresses.empty()) {
        return "it holds no cam address";
    }
    if ((needs & kNeedsRecordable) != 0 && cfg.waveformVariables.empty()) {
        return "it holds no recordable variables";
    }
    return nullptr;
}

}  // namespace

bool LoadConfig(const std::filesystem::path& path, unsigned needs, const char* command,
                CReadCfgFile& cfg) {
    if (path.empty()) {
        std::fprintf(stderr,
                     "kelvaractl %s: no configuration found (Language/Define.cfg next to "
                     "kelvaractl, or data/Language/Define.cfg of a source tree); pass --cfg FILE\n",
                     command);
        return false;
    }
    // Comes before the parser, so a file with a problem, such as exceeding the size limit, is
    // turned away unread.
    const std::string problem = InputFileProblem(path, kMaxConfigFileBytes);
    if (!problem.empty()) {
        std::fprintf(stderr, "kelvaractl %s: configuration %s: %s\n", command,
                     path.string().c_str(), problem.c_str());
        return false;
    }
    if (!cfg.ReadConfigFile(path, nullptr)) {
        std::fprintf(stderr, "kelvaractl %s: configuration %s cannot be read\n", command,
                     path.string().c_str());
        return false;
    }
    // `cfg` is already filled when this check fails, so a caller must go by the return value and
    // not by its contents.
    if (const char* missing = MissingFromConfig(cfg, needs)) {
        std::fprintf(stderr, "kelvaractl %s: configuration %s cannot be used: %s\n", command,
                     path.string().c_str(), missing);
        return false;
    }
    return true;
}

bool LoadAppConfig(const LinkOptions& options, const char* command, CKelvaraApp& app,
                   unsigned needs) {
    return LoadConfig(ConfigPath(options), needs, command, app.cfg);
}

// "3,5,10-20": every number once, in the order given.
bool ParseNumberList(const std::string& text, long long min, long long max, std::vector<int>& out) {
    // Starts from an empty list, but a failure further on leaves the numbers accepted so far, so
    // `out` counts only when the result is true.
    out.clear();
    std::size_t start = 0;
    // "<=" lets a trailing comma produce one more, empty item, which ParseInteger refuses: "3," is
    // an error, not the list 3.
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        long long first = 0;
        long long last = 0;
        // The search starts at the second character, so a leading minus is a sign: "-5-3" splits
        // into -5 and 3.
        const std::size_t dash = item.find('-', 1);
        if (dash == std::string::npos) {
            if (!ParseInteger(item, min, max, first)) {
                return false;
            }
            last = first;
        } else if (!ParseInteger(item.substr(0, dash), min, max, first) ||
                   !ParseInteger(item.substr(dash + 1), min, max, last) || last < first ||
                   last - first > 255) {
            // Besides bad numbers this refuses a falling range and one of more than 256 numbers,
            // which keeps the loop below short.
            return false;
        }
        // Numbers already in the list are passed over and keep their first place: "5,3-6" gives 5,
        // 3, 4, 6.
        for (long long v = first; v <= last; ++v) {
            bool seen = false;
            for (int have : out) {
                seen = seen || have == v;
            }
            if (!seen) {
                out.push_back(static_cast<int>(v));
            }
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return !out.empty();
}

// kelvaractl params: back up, show, compare, import, factory reset and
// permanent storage of the drive's parameters, as the parameter page does them.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "base/text_util.h"
#include "cli/cli_command.h"
#include "cli/cli_link.h"
#include "cli/cli_progress.h"
#include "cli/link_options.h"
#include "cli/params_common.h"
#include "cli/params_unstored.h"
#include "drive/app/change_journal.h"
#include "drive/app/failure_cause.h"
#include "drive/app/kelvara_app.h"
#include "drive/params/param_commands.h"
#include "drive/params/param_rules.h"
#include "drive/params/param_selection.h"
#include "drive/params/parameter_file.h"
#include "link/line_stats.h"
#include "link/modbus_link.h"

namespace {

// Carries out one params action per run. RunParams takes the options out of the words, checks them
// against the action and loads the configuration before it touches the line, so most mistakes end
// without drive traffic. Show and the two-file diff finish from files alone. Get, set,
// factory-reset and store are done by helpers here, while the other actions go through the
// function pointer that ManagerAction picks. The drive work runs as a job inside link.Run, or
// through RunForStations when a station list was given. The same CKelvaraApp and ParamsRequest are
// handed along all these paths.
constexpr int kExitOk = kParamsExitOk;
constexpr int kExitFailure = kParamsExitFailure;
constexpr int kExitUsage = kParamsExitUsage;

void PrintLine(std::FILE* out, const std::u16string& text) {
    PrintU16Line(out, text);
}

std::u16string Text(const CKelvaraApp& app, int n) {
    return ScreenText(app, n);
}

// The first column is the register address, stride times group plus row, the same sum GetParameter
// and SetParameter use to reach the drive. The seven columns must stay in step with the header
// line that Show prints.
void PrintRow(const CKelvaraApp& app, int g, int row, const std::string& values,
              const std::string& mark) {
    std::printf("%d\t%s\t%s\t%s\t%s\t%s\t%s\n", kParameterGroupStride * g + row,
                U16ToUtf8(app.cfg.GetParameterField(g, row, kParamNumber)).c_str(),
                U16ToUtf8(app.cfg.GetParameterField(g, row, kParamName)).c_str(), values.c_str(),
                U16ToUtf8(app.cfg.GetParameterField(g, row, kParamMinimum)).c_str(),
                U16ToUtf8(app.cfg.GetParameterField(g, row, kParamMaximum)).c_str(), mark.c_str());
}

// Works without a link. A row outside its limits is marked but leaves the exit status at kExitOk;
// only a file that cannot be loaded makes this fail.
int Show(const CKelvaraApp& app, const std::string& path) {
    ParameterGroupValues values;
    std::string error;
    if (!LoadParamsFile(app, path, values, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return kExitFailure;
    }
    std::printf("# register\tnumber\tname\tvalue\tminimum\tmaximum\tlimits\n");
    for (int g = 0; g < kParameterGroups; ++g) {
        const auto& group = values[static_cast<std::size_t>(g)];
        for (int row = 0; row < static_cast<int>(group.size()); ++row) {
            const ParameterLimits limits = GetParameterLimits(app.cfg, g, row);
            // The cast hands over the bare 16-bit pattern, and ParameterValue uses the row's
            // limits to turn it into a number. The range check below must get this converted
            // number, not the stored word.
            const int v = ParameterValue(
                limits, static_cast<std::uint16_t>(group[static_cast<std::size_t>(row)]));
            const RangeVerdict verdict = CheckParameterRange(v, limits);
            // Any verdict other than the two range errors prints as ok.
            const char* mark = verdict == RangeVerdict::BelowMinimum   ? "BELOW MINIMUM"
                               : verdict == RangeVerdict::AboveMaximum ? "ABOVE MAXIMUM"
                                                                       : "ok";
            PrintRow(app, g, row, std::to_string(v), mark);
        }
    }
    return kExitOk;
}

// Both outcomes are reported on stderr, the failure with the reason from SendDriveCommand appended
// to its screen text. The int parameters are numbers of screen texts, so the wording follows the
// loaded configuration.
int DriveCommand(CKelvaraApp& app, int reg, int failedText, int doneText) {
    std::u16string errorText;
    if (!SendDriveCommand(app, reg, errorText)) {
        PrintLine(stderr, Text(app, failedText) + errorText);
        return kExitFailure;
    }
    PrintLine(stderr, Text(app, doneText));
    return kExitOk;
}

// Group and row of the parameter the configuration numbers `name` (P0-23 as
// in its number column, any letter case), or false.
bool FindParameter(const CReadCfgFile& cfg, const std::string& name, int& group, int& row) {
    // Only the typed name is changed to upper case: p0-23 becomes P0-23 and is then compared with
    // the number column as it stands. A match therefore relies on upper-case letters in the
    // configuration.
    std::string wanted = name;
    for (char& c : wanted) {
        // toupper is undefined for negative values other than EOF, which a plain char can hold for
        // non-ASCII input, hence the cast to unsigned char first.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    for (int g = 0; g < kParameterGroups; ++g) {
        const auto& table = cfg.parameterTables[static_cast<std::size_t>(g)];
        for (std::size_t r = 0; r < table.size(); ++r) {
            // The first match in group order wins, so a number listed twice resolves to its
            // earlier row. Without a match, group and row keep the caller's values.
            if (U16ToUtf8(cfg.GetParameterField(g, static_cast<int>(r), kParamNumber)) == wanted) {
                group = g;
                row = static_cast<int>(r);
                return true;
            }
        }
    }
    return false;
}

// One register with the page's four attempts; false after saying why.
bool ReadParameterWord(LinkPort* port, int address, std::int16_t& value) {
    int code = 0;
    for (int attempt = 0; attempt < 4; ++attempt) {
        // The first try is no retry: a read that fails four times adds three to the retry count.
        if (attempt > 0) {
            CountRetry();
        }
        std::uint16_t word = 0;
        // Anything but exactly one register read counts as a failed attempt. The caller's value is
        // set only on success.
        if (ReadRegistersEx(port, address, 1, &word, code) == 1) {
            value = static_cast<std::int16_t>(word);
            return true;
        }
    }
    // Asked once the attempts are used up, so code and cause belong to the last one. Keep this
    // right behind the read and on the same thread, before other traffic can replace what it
    // reports.
    const FailureCause cause = LastFailureCause(code);
    PrintLine(stderr, FormatU16("起始地址%d读取%d个数据失败，失败代码:%d, 代码解析:", address, 1,
                                cause.code) +
                          cause.text);
    return false;
}

// "P0-23<TAB>JOG速度<TAB>200<TAB>rpm": number, name, value, unit.
void PrintParameter(const CKelvaraApp& app, int group, int row, std::int16_t word) {
    // The word arrives signed from the read; the cast restores its bit pattern so that
    // ParameterValue can interpret it for this row.
    const int value = ParameterValue(app.cfg, group, row, static_cast<std::uint16_t>(word));
    std::printf("%s\t%s\t%d\t%s\n",
                U16ToUtf8(app.cfg.GetParameterField(group, row, kParamNumber)).c_str(),
                U16ToUtf8(app.cfg.GetParameterField(group, row, kParamName)).c_str(), value,
                U16ToUtf8(app.cfg.GetParameterField(group, row, kParamRemark3)).c_str());
}

int GetParameter(const CKelvaraApp& app, LinkPort* port, int group, int row) {
    std::int16_t value = 0;
    // On failure the reason is already on stderr and nothing goes to stdout, so a script does not
    // mistake an error for a value.
    if (!ReadParameterWord(port, kParameterGroupStride * group + row, value)) {
        return kExitFailure;
    }
    PrintParameter(app, group, row, value);
    return kExitOk;
}

// Checked as the grid checks a typed value, written once, read back: what is
// printed is what the drive holds afterwards.
int SetParameter(CKelvaraApp& app, LinkPort* port, int group, int row, const std::string& text) {
    const std::string number = U16ToUtf8(app.cfg.GetParameterField(group, row, kParamNumber));
    // Read-only parameters are turned away before the text is even looked at, and before any
    // request goes to the drive.
    if (IsReadOnlyParameter(app.cfg, group, row)) {
        std::fprintf(stderr, "kelvaractl params set: %s is read-only\n", number.c_str());
        return kExitFailure;
    }
    const ParameterLimits limits = GetParameterLimits(app.cfg, group, row);
    std::uint16_t word = 0;
    // Only InRange goes on to the write, with the checked value in word. Text that is no whole
    // number is a usage error, while a number outside the limits is a failure, so the two exit
    // codes differ.
    switch (CheckCellText(Utf8ToU16(text), limits, word)) {
        case RangeVerdict::InRange:
            break;
        case RangeVerdict::NotANumber:
            std::fprintf(stderr, "kelvaractl params set: '%s' is not a whole number\n",
                         text.c_str());
            return kExitUsage;
        case RangeVerdict::BelowMinimum:
        case RangeVerdict::AboveMaximum:
            std::fprintf(stderr, "kelvaractl params set: %s takes %d..%d, not %s\n", number.c_str(),
                         limits.minimum, limits.maximum, text.c_str());
            return kExitFailure;
    }
    const int address = kParameterGroupStride * group + row;
    int code = 0;
    // The old value is read first (one request): the journal has both values.
    const JournalEntry entry = JournalEntryFor(app, address, word, port);
    // Unlike the reads, a failed write is not repeated here. Zero and negative results both count
    // as failure.
    if (WriteRegisterEx(port, address, word, code) <= 0) {
        // The cause is taken before the journal is written, while the failed write is still the
        // latest transaction.
        const FailureCause cause = LastFailureCause(code);
        AppendJournal(app, entry, false);
        PrintLine(stderr, FormatU16("地址%d写入失败，失败代码:%d, 代码解析:", address, cause.code) +
                              cause.text);
        return kExitFailure;
    }
    std::int16_t back = 0;
    if (!ReadParameterWord(port, address, back)) {
        // The write itself was accepted, so the journal records it as done, without a read-back
        // value. The command still fails, because what the drive now holds is unknown.
        AppendJournal(app, entry, true);
        return kExitFailure;
    }
    // Logged before the comparison below, so a drive that kept another value is recorded with the
    // value it really holds.
    AppendJournal(app, entry, true, back);
    PrintParameter(app, group, row, back);
    // Both sides are compared as unsigned 16-bit patterns. Without the cast, a written 65535 read
    // back as -1 would be promoted to int and look different, although the bits are equal.
    if (static_cast<std::uint16_t>(back) != word) {
        std::fprintf(stderr, "kelvaractl params set: the drive holds %d after writing %s\n",
                     ParameterValue(limits, static_cast<std::uint16_t>(back)), text.c_str());
        return kExitFailure;
    }
    return kExitOk;
}

// Takes --yes out of the words; whether it was there.
bool TakeYes(std::vector<std::string>& words) {
    const auto end = std::remove(words.begin(), words.end(), std::string("--yes"));
    // Must be worked out before the erase, which invalidates the iterator. Every copy of the word
    // is removed, so giving --yes twice does no harm.
    const bool found = end != words.end();
    words.erase(end, words.end());
    return found;
}

// Takes "--name" out of the words; whether it was there.
bool TakeFlag(std::vector<std::string>& words, const std::string& name) {
    // Only an exact match is taken. A form such as --dry-run=1 stays in the words and is left to
    // the check for unknown options in RunParams.
    const auto end = std::remove(words.begin(), words.end(), name);
    const bool found = end != words.end();
    words.erase(end, words.end());
    return found;
}

// Takes the options of the parameter manager's actions out of `words`.
bool TakeManagerOptions(std::vector<std::string>& words, ParamsRequest& req, std::string& error) {
    req.dryRun = TakeFlag(words, "--dry-run");
    req.skipOutOfRange = TakeFlag(words, "--skip-out-of-range");
    std::string stations;
    // Braced initialisers run left to right, so the options are taken in this order. The code
    // below relies on the positions: taken[0] is --only and taken[4] is --stations. A negative
    // result means that the value is missing, a positive one that the option was found.
    const int taken[] = {
        TakeOption(words, "--only", req.only),     TakeOption(words, "--against", req.against),
        TakeOption(words, "--csv", req.csv),       TakeOption(words, "--file", req.file),
        TakeOption(words, "--stations", stations), TakeOption(words, "--snapshots", req.snapshots),
    };
    for (const int t : taken) {
        if (t < 0) {
            error = "an option lacks its value";
            return false;
        }
    }
    req.hasOnly = taken[0] > 0;
    // Without --stations the list stays empty, which RunParams reads as one station, the one in
    // the link options.
    if (taken[4] > 0 && !ParseStationList(stations, req.stations, error)) {
        return false;
    }
    return true;
}

// Which options an action takes, and how many words follow it.
bool CheckManagerUsage(const ParamsRequest& req, std::string& error) {
    // The first rule that is broken sets the message, and only the final else accepts. Order
    // matters: the test for exactly one FILE stands before the one that reads req.words[0], so
    // that access cannot run past the end. RunParams also indexes words[0] and words[1] without
    // checks of its own, relying on the counts enforced here.
    const std::string& a = req.action;
    const std::size_t n = req.words.size();
    if ((req.hasOnly || req.dryRun || req.skipOutOfRange) && a != "import") {
        error = "--only, --dry-run and --skip-out-of-range go with import";
    } else if (!req.snapshots.empty() && a != "import") {
        error = "--snapshots goes with import";
    } else if (!req.against.empty() && a != "diff") {
        error = "--against goes with diff";
    } else if ((!req.csv.empty() || !req.file.empty()) && a != "export") {
        error = "--csv and --file go with export";
    } else if (!req.stations.empty() && a != "backup" && a != "diff" && a != "import" &&
               a != "snapshot" && a != "restore" && a != "export") {
        error = "--stations goes with backup, diff, import, snapshot, restore and export";
    } else if (!req.stations.empty() && !req.against.empty()) {
        error = "diff --against compares two files; it takes no --stations";
    } else if (a == "snapshot" && n > 1) {
        error = "takes at most one DIR";
    } else if (a == "export" && (n != 0 || req.csv.empty())) {
        error = "needs --csv FILE (- for stdout)";
    } else if ((a == "restore" || a == "backup" || a == "show" || a == "diff" || a == "import") &&
               n != 1) {
        error = "needs exactly one FILE";
    } else if (!req.stations.empty() && (a == "backup" || a == "restore") &&
               IsStdStream(req.words[0])) {
        error = "--stations needs one FILE per station, so a FILE name, not -";
    } else if ((a == "factory-reset" || a == "store") && n != 0) {
        error = "takes no FILE";
    } else if (a == "get" && n != 1) {
        error = "needs a parameter number such as P0-23";
    } else if (a == "set" && n != 2) {
        error = "needs a parameter number and a value, such as P0-23 300";
    } else {
        return true;
    }
    return false;
}

// A null result marks an action that RunParams handles itself. The six names here are the same six
// for which CheckManagerUsage allows --stations, so RunForStations is never given a null pointer;
// a new action needs both places changed. The diff here is the one against the drive.
ParamsAction ManagerAction(const std::string& action) {
    if (action == "backup") {
        return &ParamsBackup;
    }
    if (action == "diff") {
        return &ParamsDiffDrive;
    }
    if (action == "import") {
        return &ParamsImport;
    }
    if (action == "snapshot") {
        return &ParamsSnapshot;
    }
    if (action == "restore") {
        return &ParamsRestore;
    }
    if (action == "export") {
        return &ParamsExportCsv;
    }
    return nullptr;
}

int RunParams(const std::vector<std::string>& args) {
    std::vector<std::string> words = args;
    ParamsRequest req;
    req.yes = TakeYes(words);
    LinkOptions options;
    std::string error;
    // The order is needed: each parser removes what it knows, so HasUnknownOption must come last
    // to see just the leftovers. After that, the first remaining word is the action.
    if (!TakeManagerOptions(words, req, error) || !ParseLinkOptions(words, options, error) ||
        HasUnknownOption(words, error)) {
        std::fprintf(stderr, "kelvaractl params: %s\n", error.c_str());
        return kExitUsage;
    }
    if (words.empty()) {
        std::fprintf(stderr, "kelvaractl params: which action?\n");
        return kExitUsage;
    }
    req.action = words[0];
    req.words.assign(words.begin() + 1, words.end());
    const std::string& action = req.action;
    const ParamsAction manager = ManagerAction(action);
    const bool byName = action == "get" || action == "set";
    const bool knownAction = manager != nullptr || byName || action == "show" ||
                             action == "factory-reset" || action == "store";
    if (!knownAction) {
        std::fprintf(stderr, "kelvaractl params: unknown action %s\n", action.c_str());
        return kExitUsage;
    }
    if (!CheckManagerUsage(req, error)) {
        std::fprintf(stderr, "kelvaractl params %s: %s\n", action.c_str(), error.c_str());
        return kExitUsage;
    }
    CKelvaraApp& app = theApp();
    // Factory reset and store only write to a fixed register, so they work with a configuration
    // that has no parameter tables.
    const bool needsTables = action != "factory-reset" && action != "store";
    if (!LoadAppConfig(options, "params", app, needsTables ? kNeedsParameters : kNeedsNothing)) {
        return kExitUsage;
    }
    // Brings the row count of each group in line with the tables just loaded, before any action
    // runs.
    for (int g = 0; g < kParameterGroups; ++g) {
        app.paramCount[static_cast<std::size_t>(g)] =
            static_cast<int>(app.cfg.parameterTables[static_cast<std::size_t>(g)].size());
    }
    if (action == "show") {
        return Show(app, req.words[0]);
    }
    if (action == "diff" && !req.against.empty()) {
        return ParamsDiffFiles(app, req.words[0], req.against);
    }
    int group = 0;
    int row = 0;
    // byName guards words[0], since other actions may have no words. Looking the name up here
    // means a mistyped number ends before the line is opened.
    if (byName && !FindParameter(app.cfg, req.words[0], group, row)) {
        std::fprintf(stderr, "kelvaractl params %s: the configuration has no parameter %s\n",
                     action.c_str(), req.words[0].c_str());
        return kExitUsage;
    }
    if (action == "import" && req.hasOnly) {
        // Parsed here only as an early check; the import itself receives the request with the
        // original text. A bad list thus stops before any drive access.
        ParameterSelection only;
        if (!only.Parse(req.only, error)) {
            std::fprintf(stderr, "kelvaractl params import: %s\n", error.c_str());
            return kExitUsage;
        }
        // Returns in its first pass, so only the first item that matches nothing is reported. One
        // such item stops the whole import.
        for (const auto& item : only.Unmatched(app.cfg)) {
            std::fprintf(stderr, "kelvaractl params import: --only %s names no parameter\n",
                         item.c_str());
            return kExitUsage;
        }
    }
    if (action == "factory-reset" || action == "store") {
        if (!ConfirmedByUser(
                action, std::u16string(action == "store" ? kStoreAskQuestion : kFactoryAskQuestion),
                req.yes)) {
            return kExitUsage;
        }
    }
    // For diff, exit 1 already means that rows differ, so trouble from here on needs its own code,
    // 2.
    const int trouble = action == "diff" ? 2 : kExitFailure;
    if (options.device.empty()) {
        std::fprintf(stderr, "kelvaractl: give the line with --device PATH or --port COMn\n");
        return trouble;
    }
    StartCliJournal(options, app, "params " + action);
    const UnstoredReminder reminder(app);
    const bool mayLeaveUnstored = action == "set" || action == "import";
    // No link is opened on this path; RunForStations gets the link options instead.
    if (!req.stations.empty()) {
        const int worst = RunForStations(options, app, req, manager);
        if (mayLeaveUnstored) {
            reminder.Say(req.stations);
        }
        return worst;
    }
    CliLink link(app);
    if (!link.Open(options)) {
        return trouble;
    }
    // The action is one job: the app's transfers it makes see the open port
    // on the link thread, with their attempts and Ctrl-C checks as before.
    const int status = link.Run([&](LinkPort* port) {
        // The outcome is not used for a single station; the status alone decides the exit code.
        if (manager != nullptr) {
            ParamsOutcome outcome;
            return manager(app, req, 0, outcome);
        }
        if (action == "get") {
            return GetParameter(app, port, group, row);
        }
        if (action == "set") {
            return SetParameter(app, port, group, row, req.words[1]);
        }
        if (action == "factory-reset") {
            return DriveCommand(app, kRestoreFactoryRegister, kFactoryFailedText, kFactoryDoneText);
        }
        // Only store can get here: show and the two-file diff have returned earlier, and unknown
        // actions were refused.
        return DriveCommand(app, kStorePermanentlyRegister, kStoreFailedText, kStoreDoneText);
    });
    link.Stop();
    // Said whatever the status, because a failed set may already have changed the drive, for
    // instance when the value read back differs.
    if (mayLeaveUnstored) {
        reminder.Say({options.station});
    }
    return status;
}

// Constructing this object at program start registers the command, so RunParams needs no direct
// caller here. The help text states rules kept elsewhere, such as the exit codes of diff and the
// actions that accept --stations, and has to change along with them.
const CliCommandRegistration kParams({
    "params",
    "  params get P0-23 | set P0-23 VALUE   one parameter by its number (limits checked,\n"
    "         read back and printed as number, name, value, unit)\n"
    "  params backup FILE | show FILE | factory-reset [--yes] | store [--yes]\n"
    "  params diff FILE [--against FILE2]   rows that differ: number, name, drive (or FILE),\n"
    "         FILE (or FILE2), tab-separated; exit 0 equal, 1 different, 2 trouble\n"
    "  params import FILE [--only P1-05,P2-*] [--dry-run]   writes only the rows that differ\n"
    "         (station and baud rate rows only when --only names them), reads each back;\n"
    "         first saves a snapshot of the drive [--snapshots DIR, default as below]; a row\n"
    "         outside its limits stops it before any write, unless --skip-out-of-range,\n"
    "         which writes the other rows and leaves those as the drive has them\n"
    "  params snapshot [DIR] | restore FILE   save the drive (default: snapshots beside\n"
    "         the program, last 20 kept) / write a saved file back and check the drive holds it\n"
    "  params export --csv FILE [--file DAT]   the five groups as CSV (- for stdout)\n"
    "  --stations 1-12 | 1,3,5   backup, diff, import, snapshot, restore, export on each\n"
    "         station in turn; files get -stNN before the extension (restore reads its\n"
    "         FILE so, import and diff read one FILE for all); one summary line per station\n"
    "         [--device PATH | --port COMn] [--baud N] [--station N] [--cfg FILE]\n"
    "         drive parameters and parameter files (*.dat)",
    &RunParams,
});

}  // namespace

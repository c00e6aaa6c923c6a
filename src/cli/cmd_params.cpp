// kelvaractl params: back up, show, compare, import, factory reset and
// permanent storage of the drive's parameters, as the parameter page does them.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "base/text_util.h"
#include "cli/cli_command.h"
#include "cli/cli_progress.h"
#include "cli/link_options.h"
#include "drive/app/change_journal.h"
#include "drive/app/kelvara_app.h"
#include "drive/params/param_commands.h"
#include "drive/params/param_rules.h"
#include "drive/params/parameter_file.h"
#include "link/line_stats.h"
#include "link/modbus_link.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Far above any file of five groups of 100 rows, so stdin cannot fill memory.
constexpr std::size_t kMaxParameterFileBytes = 64 * 1024;

void PrintLine(std::FILE* out, const std::u16string& text) {
    std::fprintf(out, "%s\n", U16ToUtf8(text).c_str());
}

std::u16string Text(const CKelvaraApp& app, int n) {
    return app.cfg.GetShowScreenText(n);
}

// Loads a parameter file for the configuration's tables, saying why not.
bool LoadFile(const CKelvaraApp& app, const std::string& path, ParameterGroupValues& values) {
    ParameterFileLoad load;
    if (IsStdStream(path)) {
        std::vector<std::uint8_t> bytes;
        std::string error;
        if (!ReadInputBytes(path, kMaxParameterFileBytes, bytes, error)) {
            std::fprintf(stderr, "kelvaractl: %s\n", error.c_str());
            return false;
        }
        load = DecodeParameterFile(bytes, app.paramCount);
    } else {
        load = ReadParameterFile(path, app.paramCount);
    }
    switch (load.status) {
        case ParameterFileStatus::Ok:
            values = load.values;
            return true;
        case ParameterFileStatus::OpenFailed:
            std::fprintf(stderr, "kelvaractl: cannot read %s\n", path.c_str());
            return false;
        case ParameterFileStatus::LengthMismatch:
            std::fprintf(stderr, "%s: ", path.c_str());
            PrintLine(stderr, Text(app, kFileLengthWrongText));
            return false;
        case ParameterFileStatus::CountMismatch:
            std::fprintf(stderr, "%s: ", path.c_str());
            PrintLine(stderr, CountMismatchText(load.group));
            return false;
    }
    return false;
}

void PrintRow(const CKelvaraApp& app, int g, int row, const std::string& values,
              const std::string& mark) {
    std::printf("%d\t%s\t%s\t%s\t%s\t%s\t%s\n", kParameterGroupStride * g + row,
                U16ToUtf8(app.cfg.GetParameterField(g, row, kParamNumber)).c_str(),
                U16ToUtf8(app.cfg.GetParameterField(g, row, kParamName)).c_str(), values.c_str(),
                U16ToUtf8(app.cfg.GetParameterField(g, row, kParamMinimum)).c_str(),
                U16ToUtf8(app.cfg.GetParameterField(g, row, kParamMaximum)).c_str(), mark.c_str());
}

int Show(const CKelvaraApp& app, const std::string& path) {
    ParameterGroupValues values;
    if (!LoadFile(app, path, values)) {
        return kExitFailure;
    }
    std::printf("# register\tnumber\tname\tvalue\tminimum\tmaximum\tlimits\n");
    for (int g = 0; g < kParameterGroups; ++g) {
        const auto& group = values[static_cast<std::size_t>(g)];
        for (int row = 0; row < static_cast<int>(group.size()); ++row) {
            const std::int16_t v = group[static_cast<std::size_t>(row)];
            const RangeVerdict verdict =
                CheckParameterRange(v, GetParameterLimits(app.cfg, g, row));
            const char* mark = verdict == RangeVerdict::BelowMinimum   ? "BELOW MINIMUM"
                               : verdict == RangeVerdict::AboveMaximum ? "ABOVE MAXIMUM"
                                                                       : "ok";
            PrintRow(app, g, row, std::to_string(v), mark);
        }
    }
    return kExitOk;
}

bool ReadDrive(CKelvaraApp& app, TransferWatch* watch = nullptr) {
    for (int g = 0; g < kParameterGroups; ++g) {
        std::u16string errorText;
        if (!app.ReadParameterGroup(g, errorText)) {
            if (watch != nullptr) {
                watch->EndProgress();
            }
            if (!errorText.empty()) {  // empty: stopped at Ctrl-C, said by the caller
                PrintLine(stderr, errorText);
            }
            return false;
        }
    }
    return true;
}

// Requests of reading (and writing, unless `readsOnly`) every group.
int GroupRequests(const CKelvaraApp& app, bool readsOnly) {
    int requests = 0;
    for (int g = 0; g < kParameterGroups; ++g) {
        const int rows = std::clamp(app.paramCount[static_cast<std::size_t>(g)], 0, 100);
        requests += (rows + 19) / 20;
        for (int row = 0; row < rows && !readsOnly; ++row) {
            requests += IsReadOnlyParameter(app.cfg, g, row) ? 0 : 1;
        }
    }
    return requests;
}

// "P1", "P0..P2", or "nothing" for an empty span.
std::string GroupSpan(int first, int last) {
    if (first > last) {
        return "nothing";
    }
    const std::string head = "P" + std::to_string(first);
    return first == last ? head : head + "..P" + std::to_string(last);
}

int Backup(CKelvaraApp& app, const std::string& path) {
    TransferWatch watch(app, "kelvaractl params backup", GroupRequests(app, true));
    // A script gets no file at all rather than one holding stale values.
    if (!ReadDrive(app, &watch)) {
        if (watch.Interrupted()) {
            watch.EndProgress();
            std::fprintf(stderr,
                         "kelvaractl params backup: interrupted after %d of %d reads; no file "
                         "written\n",
                         watch.Done(), GroupRequests(app, true));
            return kExitInterrupted;
        }
        return kExitFailure;
    }
    watch.EndProgress();
    std::string error;
    if (IsStdStream(path)) {
        if (!WriteOutputBytes(path,
                              EncodeParameterFile(GroupsFromImage(app.paramImage, app.paramCount)),
                              error)) {
            std::fprintf(stderr, "kelvaractl: %s\n", error.c_str());
            return kExitFailure;
        }
        return kExitOk;
    }
    if (!WriteParameterFile(path, GroupsFromImage(app.paramImage, app.paramCount), &error)) {
        std::fprintf(stderr, "kelvaractl: %s\n", error.c_str());
        return kExitFailure;
    }
    return kExitOk;
}

int Diff(CKelvaraApp& app, const std::string& path) {
    ParameterGroupValues values;
    if (!LoadFile(app, path, values) || !ReadDrive(app)) {
        return kExitFailure;
    }
    std::printf("# register\tnumber\tname\tdrive/file\tminimum\tmaximum\n");
    for (int g = 0; g < kParameterGroups; ++g) {
        const auto& group = values[static_cast<std::size_t>(g)];
        for (int row = 0; row < static_cast<int>(group.size()); ++row) {
            const std::int16_t drive =
                app.paramImage[static_cast<std::size_t>(kParameterGroupStride * g + row)];
            const std::int16_t file = group[static_cast<std::size_t>(row)];
            if (drive != file) {
                PrintRow(app, g, row, std::to_string(drive) + "/" + std::to_string(file), "");
            }
        }
    }
    return kExitOk;
}

int Import(CKelvaraApp& app, const std::string& path) {
    ParameterGroupValues values;
    if (!LoadFile(app, path, values)) {
        return kExitFailure;
    }
    // Nothing is written unless every value fits its row.
    const std::vector<std::u16string> outside = ImportLimitViolations(app.cfg, values);
    if (!outside.empty()) {
        for (const auto& line : outside) {
            PrintLine(stderr, line);
        }
        return kExitFailure;
    }
    std::u16string errorText;
    int failedGroup = -1;
    TransferWatch watch(app, "kelvaractl params import", GroupRequests(app, false));
    if (!ImportParameterGroups(app, values, errorText, &failedGroup)) {
        watch.EndProgress();
        if (watch.Interrupted()) {
            std::fprintf(stderr,
                         "kelvaractl params import: interrupted after %d of %d requests; "
                         "written: %s; P%d partly or not at all; not written: %s\n",
                         watch.Done(), GroupRequests(app, false),
                         GroupSpan(0, failedGroup - 1).c_str(), failedGroup,
                         GroupSpan(failedGroup + 1, kParameterGroups - 1).c_str());
            return kExitInterrupted;
        }
        PrintLine(stderr, Text(app, kImportFailedText) + errorText);
        return kExitFailure;
    }
    watch.EndProgress();
    PrintLine(stderr, Text(app, kImportDoneText));
    return kExitOk;
}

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
    std::string wanted = name;
    for (char& c : wanted) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    for (int g = 0; g < kParameterGroups; ++g) {
        const auto& table = cfg.parameterTables[static_cast<std::size_t>(g)];
        for (std::size_t r = 0; r < table.size(); ++r) {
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
bool ReadParameterWord(CKelvaraApp& app, int address, std::int16_t& value) {
    int code = 0;
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (attempt > 0) {
            CountRetry();
        }
        std::uint16_t word = 0;
        if (ReadRegistersEx(app.modbusCtx, address, 1, &word, code) == 1) {
            value = static_cast<std::int16_t>(word);
            return true;
        }
    }
    PrintLine(stderr,
              FormatU16("起始地址%d读取%d个数据失败，失败代码:%d, 代码解析:", address, 1, code) +
                  ExceptionCodeText(code));
    return false;
}

// "P0-23<TAB>JOG速度<TAB>200<TAB>rpm": number, name, value, unit.
void PrintParameter(const CKelvaraApp& app, int group, int row, std::int16_t value) {
    std::printf("%s\t%s\t%d\t%s\n",
                U16ToUtf8(app.cfg.GetParameterField(group, row, kParamNumber)).c_str(),
                U16ToUtf8(app.cfg.GetParameterField(group, row, kParamName)).c_str(), value,
                U16ToUtf8(app.cfg.GetParameterField(group, row, kParamRemark3)).c_str());
}

int GetParameter(CKelvaraApp& app, int group, int row) {
    std::int16_t value = 0;
    if (!ReadParameterWord(app, kParameterGroupStride * group + row, value)) {
        return kExitFailure;
    }
    PrintParameter(app, group, row, value);
    return kExitOk;
}

// Checked as the grid checks a typed value, written once, read back: what is
// printed is what the drive holds afterwards.
int SetParameter(CKelvaraApp& app, int group, int row, const std::string& text) {
    const std::string number = U16ToUtf8(app.cfg.GetParameterField(group, row, kParamNumber));
    if (IsReadOnlyParameter(app.cfg, group, row)) {
        std::fprintf(stderr, "kelvaractl params set: %s is read-only\n", number.c_str());
        return kExitFailure;
    }
    const ParameterLimits limits = GetParameterLimits(app.cfg, group, row);
    std::uint16_t word = 0;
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
    const JournalEntry entry = JournalEntryFor(app, address, word);
    if (WriteRegisterEx(app.modbusCtx, address, word, code) <= 0) {
        AppendJournal(app, entry, false);
        PrintLine(stderr, FormatU16("地址%d写入失败，失败代码:%d, 代码解析:", address, code) +
                              ExceptionCodeText(code));
        return kExitFailure;
    }
    std::int16_t back = 0;
    if (!ReadParameterWord(app, address, back)) {
        AppendJournal(app, entry, true);
        return kExitFailure;
    }
    AppendJournal(app, entry, true, back);
    PrintParameter(app, group, row, back);
    if (static_cast<std::uint16_t>(back) != word) {
        std::fprintf(stderr, "kelvaractl params set: the drive holds %d after writing %s\n", back,
                     text.c_str());
        return kExitFailure;
    }
    return kExitOk;
}

// Takes --yes out of the words; whether it was there.
bool TakeYes(std::vector<std::string>& words) {
    const auto end = std::remove(words.begin(), words.end(), std::string("--yes"));
    const bool found = end != words.end();
    words.erase(end, words.end());
    return found;
}

// The drive commands overwrite what the drive holds: a person at a terminal is
// asked with the configuration's question, a script has to say --yes.
bool Confirmed(const CKelvaraApp& app, const std::string& action, int askText, bool yes) {
    if (yes) {
        return true;
    }
    if (isatty(STDIN_FILENO) == 0) {
        std::fprintf(stderr,
                     "kelvaractl params %s: stdin is not a terminal, so nobody can confirm; "
                     "pass --yes\n",
                     action.c_str());
        return false;
    }
    std::fprintf(stderr, "%s [y/N] ", U16ToUtf8(Text(app, askText)).c_str());
    std::fflush(stderr);
    std::string answer;
    std::getline(std::cin, answer);
    if (answer == "y" || answer == "Y" || answer == "yes") {
        return true;
    }
    std::fprintf(stderr, "kelvaractl params %s: cancelled, nothing sent\n", action.c_str());
    return false;
}

int RunParams(const std::vector<std::string>& args) {
    std::vector<std::string> words = args;
    const bool yes = TakeYes(words);
    LinkOptions options;
    std::string error;
    if (!ParseLinkOptions(words, options, error) || HasUnknownOption(words, error)) {
        std::fprintf(stderr, "kelvaractl params: %s\n", error.c_str());
        return kExitUsage;
    }
    if (words.empty()) {
        std::fprintf(stderr, "kelvaractl params: which action?\n");
        return kExitUsage;
    }
    const std::string action = words[0];
    const bool needsFile =
        action == "backup" || action == "show" || action == "diff" || action == "import";
    const bool byName = action == "get" || action == "set";
    const bool knownAction = needsFile || byName || action == "factory-reset" || action == "store";
    if (!knownAction) {
        std::fprintf(stderr, "kelvaractl params: unknown action %s\n", action.c_str());
        return kExitUsage;
    }
    if (byName && words.size() != (action == "get" ? 2u : 3u)) {
        std::fprintf(stderr, "kelvaractl params %s: %s\n", action.c_str(),
                     action == "get" ? "needs a parameter number such as P0-23"
                                     : "needs a parameter number and a value, such as P0-23 300");
        return kExitUsage;
    }
    if (!byName && words.size() != (needsFile ? 2u : 1u)) {
        std::fprintf(stderr, "kelvaractl params %s: %s\n", action.c_str(),
                     needsFile ? "needs exactly one FILE" : "takes no FILE");
        return kExitUsage;
    }
    CKelvaraApp& app = theApp();
    if (!LoadAppConfig(options, "params", app,
                       needsFile || byName ? kNeedsParameters : kNeedsNothing)) {
        return kExitUsage;
    }
    for (int g = 0; g < kParameterGroups; ++g) {
        app.paramCount[static_cast<std::size_t>(g)] =
            static_cast<int>(app.cfg.parameterTables[static_cast<std::size_t>(g)].size());
    }
    if (action == "show") {
        return Show(app, words[1]);
    }
    int group = 0;
    int row = 0;
    if (byName && !FindParameter(app.cfg, words[1], group, row)) {
        std::fprintf(stderr, "kelvaractl params %s: the configuration has no parameter %s\n",
                     action.c_str(), words[1].c_str());
        return kExitUsage;
    }
    if (action == "factory-reset" || action == "store") {
        if (!Confirmed(app, action, action == "store" ? kStoreAskText : kFactoryAskText, yes)) {
            return kExitUsage;
        }
    }
    if (!OpenAppLink(options, app)) {
        return kExitFailure;
    }
    StartCliJournal(options, app, "params " + action);
    int status = kExitFailure;
    if (action == "get") {
        status = GetParameter(app, group, row);
    } else if (action == "set") {
        status = SetParameter(app, group, row, words[2]);
    } else if (action == "backup") {
        status = Backup(app, words[1]);
    } else if (action == "diff") {
        status = Diff(app, words[1]);
    } else if (action == "import") {
        status = Import(app, words[1]);
    } else if (action == "factory-reset") {
        status = DriveCommand(app, kRestoreFactoryRegister, kFactoryFailedText, kFactoryDoneText);
    } else {
        status = DriveCommand(app, kStorePermanentlyRegister, kStoreFailedText, kStoreDoneText);
    }
    CloseAppLink(app);
    return status;
}

const CliCommandRegistration kParams({
    "params",
    "  params get P0-23 | set P0-23 VALUE   one parameter by its number (limits checked,\n"
    "         read back and printed as number, name, value, unit)\n"
    "  params backup FILE | show FILE | diff FILE | import FILE | factory-reset [--yes]\n"
    "         | store [--yes]\n"
    "         [--device PATH | --port COMn] [--baud N] [--station N] [--cfg FILE]\n"
    "         drive parameters and parameter files (*.dat)",
    &RunParams,
});

}  // namespace

// kelvaractl params: back up, show, compare, import, factory reset and
// permanent storage of the drive's parameters, as the parameter page does them.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "base/text_util.h"
#include "cli/cli_command.h"
#include "cli/link_options.h"
#include "drive/app/kelvara_app.h"
#include "drive/params/param_commands.h"
#include "drive/params/param_rules.h"
#include "drive/params/parameter_file.h"
#include "link/modbus_link.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

void PrintLine(std::FILE* out, const std::u16string& text) {
    std::fprintf(out, "%s\n", U16ToUtf8(text).c_str());
}

std::u16string Text(const CKelvaraApp& app, int n) {
    return app.cfg.GetShowScreenText(n);
}

// Loads a parameter file for the configuration's tables, saying why not.
bool LoadFile(const CKelvaraApp& app, const std::string& path, ParameterGroupValues& values) {
    const ParameterFileLoad load = ReadParameterFile(path, app.paramCount);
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

bool ReadDrive(CKelvaraApp& app) {
    for (int g = 0; g < kParameterGroups; ++g) {
        std::u16string errorText;
        if (!app.ReadParameterGroup(g, errorText)) {
            PrintLine(stderr, errorText);
            return false;
        }
    }
    return true;
}

int Backup(CKelvaraApp& app, const std::string& path) {
    // A script gets no file at all rather than one holding stale values.
    if (!ReadDrive(app)) {
        return kExitFailure;
    }
    std::string error;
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
    if (!ImportParameterGroups(app, values, errorText)) {
        PrintLine(stderr, Text(app, kImportFailedText) + errorText);
        return kExitFailure;
    }
    PrintLine(stdout, Text(app, kImportDoneText));
    return kExitOk;
}

int DriveCommand(CKelvaraApp& app, int reg, int failedText, int doneText) {
    std::u16string errorText;
    if (!SendDriveCommand(app, reg, errorText)) {
        PrintLine(stderr, Text(app, failedText) + errorText);
        return kExitFailure;
    }
    PrintLine(stdout, Text(app, doneText));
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
    const bool knownAction = needsFile || action == "factory-reset" || action == "store";
    if (!knownAction) {
        std::fprintf(stderr, "kelvaractl params: unknown action %s\n", action.c_str());
        return kExitUsage;
    }
    if (words.size() != (needsFile ? 2u : 1u)) {
        std::fprintf(stderr, "kelvaractl params %s: %s\n", action.c_str(),
                     needsFile ? "needs exactly one FILE" : "takes no FILE");
        return kExitUsage;
    }
    CKelvaraApp& app = theApp();
    if (!LoadAppConfig(options, "params", app, needsFile ? kNeedsParameters : kNeedsNothing)) {
        return kExitUsage;
    }
    for (int g = 0; g < kParameterGroups; ++g) {
        app.paramCount[static_cast<std::size_t>(g)] =
            static_cast<int>(app.cfg.parameterTables[static_cast<std::size_t>(g)].size());
    }
    if (action == "show") {
        return Show(app, words[1]);
    }
    if (action == "factory-reset" || action == "store") {
        if (!Confirmed(app, action, action == "store" ? kStoreAskText : kFactoryAskText, yes)) {
            return kExitUsage;
        }
    }
    if (!OpenAppLink(options, app)) {
        return kExitFailure;
    }
    int status = kExitFailure;
    if (action == "backup") {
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
    "  params backup FILE | show FILE | diff FILE | import FILE | factory-reset [--yes]\n"
    "         | store [--yes]\n"
    "         [--device PATH | --port COMn] [--baud N] [--station N] [--cfg FILE]\n"
    "         drive parameters and parameter files (*.dat)",
    &RunParams,
});

}  // namespace

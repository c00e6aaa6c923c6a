/*
 * Holds what the params actions share: printing UTF-16 text as UTF-8, loading a parameter file,
 * reading the whole drive, asking for consent and naming files per station. LoadParamsFile hands
 * its message back and leaves the saying to the caller, while ReadDriveGroups puts a failure into
 * the outcome itself. ParamsOutcome prints each failure at once and keeps the first for the
 * station's summary line.
 */
#include "cli/params_common.h"

#include <iostream>

#include "base/os_process.h"
#include "base/text_util.h"
#include "cli/cli_progress.h"
#include "drive/params/param_commands.h"

void PrintU16Line(std::FILE* out, const std::u16string& text) {
    std::fprintf(out, "%s\n", U16ToUtf8(text).c_str());
}

std::u16string ScreenText(const CKelvaraApp& app, int n) {
    return app.cfg.GetShowScreenText(n);
}

void ParamsOutcome::Fail(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    // With three failures three lines are printed, but the summary stays the first of them.
    if (!failed) {
        summary = text;
    }
    failed = true;
}

void ParamsOutcome::Fail(const std::u16string& text) {
    Fail(U16ToUtf8(text));
}

bool LoadParamsFile(const CKelvaraApp& app, const std::string& path, ParameterGroupValues& values,
                    std::string& error) {
    ParameterFileLoad load;
    if (IsStdStream(path)) {
        // Far above any file of five groups of 100 rows, so stdin cannot fill memory.
        constexpr std::size_t kMaxParameterFileBytes = 64 * 1024;
        std::vector<std::uint8_t> bytes;
        std::string why;
        if (!ReadInputBytes(path, kMaxParameterFileBytes, bytes, why)) {
            error = "kelvaractl: " + why;
            return false;
        }
        load = DecodeParameterFile(bytes, app.paramCount);
    } else {
        load = ReadParameterFile(path, app.paramCount);
    }
    switch (load.status) {
        case ParameterFileStatus::Ok:
            // `values` changes on this path alone; after a false return the caller's groups are as
            // they were.
            values = load.values;
            return true;
        case ParameterFileStatus::OpenFailed:
            error = "kelvaractl: cannot read " + path;
            return false;
        case ParameterFileStatus::LengthMismatch:
            error = path + ": " + U16ToUtf8(ScreenText(app, kFileLengthWrongText));
            return false;
        case ParameterFileStatus::CountMismatch:
            error = path + ": " + U16ToUtf8(CountMismatchText(load.group));
            return false;
    }
    return false;
}

bool ReadDriveGroups(CKelvaraApp& app, ParamsOutcome& out, TransferWatch* watch) {
    // Stops at the first group that fails, so after false the parameter image must not be taken
    // for the drive's state.
    for (int g = 0; g < 5; ++g) {
        std::u16string errorText;
        if (!app.ReadParameterGroup(g, errorText)) {
            if (watch != nullptr) {
                watch->EndProgress();
            }
            if (!errorText.empty()) {
                out.Fail(errorText);
            }
            return false;
        }
    }
    return true;
}

bool ConfirmedByUser(const std::string& action, const std::u16string& question, bool yes) {
    if (yes) {
        return true;
    }
    if (!StdinIsTerminal()) {
        std::fprintf(stderr,
                     "kelvaractl params %s: stdin is not a terminal, so nobody can confirm; "
                     "pass --yes\n",
                     action.c_str());
        return false;
    }
    std::fprintf(stderr, "%s [y/N] ", U16ToUtf8(question).c_str());
    std::fflush(stderr);
    std::string answer;
    // At end of input the answer stays empty, which counts as no; so does anything but the three
    // exact spellings below, even "Yes".
    std::getline(std::cin, answer);
    if (answer == "y" || answer == "Y" || answer == "yes") {
        return true;
    }
    std::fprintf(stderr, "kelvaractl params %s: cancelled, nothing sent\n", action.c_str());
    return false;
}

std::string StationFileName(const std::string& path, int station) {
    const std::filesystem::path p(path);
    char tag[16];
    // Pads to two digits: 3 gives "-st03", 247 gives "-st247". The tag goes before the last
    // extension, so "a/b.tar.gz" becomes "a/b.tar-st03.gz".
    std::snprintf(tag, sizeof tag, "-st%02d", station);
    return (p.parent_path() / (p.stem().string() + tag + p.extension().string())).string();
}

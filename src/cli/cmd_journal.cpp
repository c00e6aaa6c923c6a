// kelvaractl journal: the change journal as tab-separated lines or CSV, and
// the journal set-up the writing commands share.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/atomic_file.h"
#include "base/input_file.h"
#include "base/text_util.h"
#include "cli/cli_command.h"
#include "cli/link_options.h"
#include "drive/app/change_journal.h"
#include "drive/app/journal_view.h"
#include "drive/app/kelvara_app.h"

namespace {

// Prints the journaled register changes, and gives the writing commands a journal to record into.
// RunJournal goes from the options to a path, checks the file, reads it, filters the entries and
// ends in one of three outputs: CSV on stdout, CSV in a file, or tab-separated lines.
// StartCliJournal works on the application object instead, setting its journal, action and station
// and making sure its parameter counts match its tables. Both get their path from JournalPath, so
// the same --journal option leads reader and writer to the same file.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// The journal rotates at kJournalMaxBytes; a file far beyond that is no
// journal, and reading it whole would only exhaust the memory.
constexpr std::uintmax_t kMaxJournalReadBytes = 4 * kJournalMaxBytes;

// --journal, else the user's journal, which the window shares.
std::filesystem::path JournalPath(const LinkOptions& options) {
    // A notice about the chosen path goes to stderr, so that stdout carries nothing but journal
    // data.
    std::string notice;
    const std::filesystem::path path =
        OpenJournalPath(std::filesystem::path(options.journal), ExecutableDir(), notice);
    if (!notice.empty()) {
        std::fprintf(stderr, "kelvaractl: %s\n", notice.c_str());
    }
    return path;
}

}  // namespace

// JournalPath has internal linkage; this gives the same answer to commands in other source files.
std::filesystem::path CliJournalPath(const LinkOptions& options) {
    return JournalPath(options);
}

// Call this before the first journaled write. It fills the fields of app that building and
// appending an entry work from.
void StartCliJournal(const LinkOptions& options, CKelvaraApp& app, const std::string& action) {
    // app keeps only a raw pointer, so the journal has to outlive this function. A second call
    // destroys the previous journal and points the app it is given at the new one.
    static std::unique_ptr<ChangeJournal> journal;
    journal = std::make_unique<ChangeJournal>(JournalPath(options));
    // A journal that cannot be written does not stop the command: the failure is reported and the
    // drive write still goes ahead.
    journal->onFirstFailure = [](const std::string& reason) {
        std::fprintf(stderr,
                     "kelvaractl: the change journal cannot be written (%s); the drive writes go "
                     "on unrecorded\n",
                     reason.c_str());
    };
    app.journal = journal.get();
    app.journalAction = action;
    app.station = options.station;
    // One filled table is enough to count as loaded. A configuration the command has already read
    // is then kept and not read over.
    bool haveTables = false;
    for (const auto& table : app.cfg.parameterTables) {
        haveTables = haveTables || !table.empty();
    }
    // Quietly: a command that needs no configuration says nothing about one.
    const std::filesystem::path cfgPath = options.cfg.empty()
                                              ? ExecutableDir() / "Language" / "Define.cfg"
                                              : std::filesystem::path(options.cfg);
    // An empty string from InputFileProblem means the file can be used. Otherwise the tables
    // simply stay empty.
    if (!haveTables && InputFileProblem(cfgPath, kMaxConfigFileBytes).empty()) {
        app.cfg.ReadConfigFile(cfgPath, nullptr);
    }
    // This runs whether or not a file was read, so the counts follow the tables in both cases; an
    // empty table gives 0. parameterTables needs at least as many entries as paramCount, because g
    // indexes both.
    for (std::size_t g = 0; g < app.paramCount.size(); ++g) {
        app.paramCount[g] = static_cast<int>(app.cfg.parameterTables[g].size());
    }
}

namespace {

// Tabs and line breaks inside a field would shift the columns of the line.
std::string TabSafe(std::string text) {
    // Each character is replaced by exactly one space, so the length stays the same and a CR LF
    // pair becomes two spaces.
    for (char& c : text) {
        if (c == '\t' || c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return text;
}

// Returns 0 also when there is nothing to show, 1 when the journal cannot be read or the output
// cannot be written, and 2 for a bad command line.
int RunJournal(const std::vector<std::string>& args) {
    std::vector<std::string> words = args;
    LinkOptions options;
    std::string error;
    std::string since;
    std::string csv;
    long long station = 0;
    // Each call removes what it recognises from words, so HasUnknownOption has to come after them
    // and words must be empty at the end. Where no call has left a text in error, the general
    // message is shown.
    if (!ParseLinkOptions(words, options, error) || TakeOption(words, "--since", since) < 0 ||
        TakeOption(words, "--csv", csv) < 0 || HasUnknownOption(words, error) || !words.empty()) {
        std::fprintf(
            stderr, "kelvaractl journal: %s\n",
            error.empty() ? "expects --since TIME, --station N, --csv FILE" : error.c_str());
        return kExitUsage;
    }
    // --station was taken as a link option; only its presence says "filter".
    const bool byStation = std::find_if(args.begin(), args.end(), [](const std::string& a) {
                               return a == "--station" || a.rfind("--station=", 0) == 0;
                           }) != args.end();
    station = options.station;
    std::optional<long long> sinceTime;
    // Without --since, sinceTime holds no value and the filter gets no start time.
    if (!since.empty()) {
        sinceTime = ParseJournalTime(since);
        if (!sinceTime) {
            std::fprintf(stderr,
                         "kelvaractl journal: --since takes YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS] "
                         "(local time, or with Z or +hh:mm), not '%s'\n",
                         since.c_str());
            return kExitUsage;
        }
    }
    const std::filesystem::path path = JournalPath(options);
    // A journal named on the command line must be one; the default one may
    // simply not be there yet.
    std::error_code ec;
    // The error_code overload reports trouble through ec instead of throwing.
    if (options.journal.empty() && !std::filesystem::exists(path, ec)) {
        std::fprintf(stderr, "kelvaractl journal: no changes journaled yet (%s)\n",
                     path.string().c_str());
        return kExitOk;
    }
    const std::string problem = InputFileProblem(path, kMaxJournalReadBytes);
    if (!problem.empty()) {
        std::fprintf(stderr, "kelvaractl journal: %s: %s\n", path.string().c_str(),
                     problem.c_str());
        return kExitFailure;
    }
    const JournalRead read = ReadJournal(path);
    // Malformed lines are only counted and reported; the readable entries are still shown and the
    // exit status is unaffected.
    if (read.malformedLines > 0) {
        std::fprintf(stderr,
                     "kelvaractl journal: %s: %d line(s) that are no journal entry skipped\n",
                     path.string().c_str(), read.malformedLines);
    }
    JournalFilter filter;
    if (byStation) {
        filter.station = static_cast<int>(station);
    }
    filter.from = sinceTime;
    const std::vector<JournalEntry> entries = MatchingEntries(read.entries, filter);
    // This test has to come before the one for a file name, or "-" would be taken as the name of a
    // file to write.
    if (csv == "-") {
        const std::string text = JournalCsv(entries);
        std::fwrite(text.data(), 1, text.size(), stdout);
        // Output to stdout is buffered, so a write error such as a full disk may show only when
        // the buffer is flushed.
        return std::fflush(stdout) == 0 ? kExitOk : kExitFailure;
    }
    if (!csv.empty()) {
        if (!WriteFileAtomically(csv, JournalCsv(entries), &error)) {
            std::fprintf(stderr, "kelvaractl journal: %s\n", error.c_str());
            return kExitFailure;
        }
        return kExitOk;
    }
    std::string out;
    for (const JournalEntry& e : entries) {
        const std::vector<std::string> fields = JournalFields(e);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            // The tab goes before each field but the first, so no line ends in one. The fields "a"
            // and "b<tab>c" give "a", a tab, then "b c". The CSV outputs do not pass through
            // TabSafe.
            out += (i == 0 ? "" : "\t") + TabSafe(fields[i]);
        }
        out += "\n";
    }
    std::fputs(out.c_str(), stdout);
    return kExitOk;
}

const CliCommandRegistration kJournal({
    "journal",
    "  journal [--since TIME] [--station N] [--csv FILE] [--journal FILE]\n"
    "         the change journal, oldest first, one tab-separated line per register\n"
    "         written: time station drive register parameter name old new accepted\n"
    "         readback action; --csv writes the same with a header line to FILE; the\n"
    "         journal is the user's, shared with the window (~/.local/share/kelvara,\n"
    "         %APPDATA%\\Kelvara on Windows) unless --journal names another",
    &RunJournal,
});

}  // namespace

// kelvaractl alarms: the alarm history beside the change journal, newest
// first, as tab-separated lines or CSV.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "cli/cli_command.h"
#include "cli/link_options.h"
#include "drive/app/change_journal.h"
#include "drive/status/alarm_history.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Blanks out the characters that separate fields and lines, so an event stays one line of five
// fields whatever its texts contain.
std::string TabSafe(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return text;
}

// Options are removed from the copy `words` as they are recognised, while `args` stays whole for
// the later look at --station. Bad usage returns before the history is read.
int RunAlarms(const std::vector<std::string>& args) {
    std::vector<std::string> words = args;
    LinkOptions options;
    std::string error;
    std::string since;
    std::string csv;
    // The order matters: the known options are taken out first, so anything still left is either
    // an unknown option or a stray word, and both are refused. A stray word leaves `error` empty,
    // which selects the general hint below.
    if (!ParseLinkOptions(words, options, error) || TakeOption(words, "--since", since) < 0 ||
        TakeOption(words, "--csv", csv) < 0 || HasUnknownOption(words, error) || !words.empty()) {
        std::fprintf(
            stderr, "kelvaractl alarms: %s\n",
            error.empty() ? "expects --since TIME, --station N, --csv FILE" : error.c_str());
        return kExitUsage;
    }
    AlarmFilter filter;
    // --station was taken as a link option; only its presence says "filter".
    if (std::any_of(args.begin(), args.end(), [](const std::string& a) {
            // Both spellings count, "--station 3" and "--station=3"; rfind with position 0 is a
            // test for the prefix.
            return a == "--station" || a.rfind("--station=", 0) == 0;
        })) {
        filter.station = options.station;
    }
    // Without --since, filter.from keeps its initial state.
    if (!since.empty()) {
        filter.from = ParseJournalTime(since);
        if (!filter.from) {
            std::fprintf(stderr,
                         "kelvaractl alarms: --since takes YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS] "
                         "(local time, or with Z or +hh:mm), not '%s'\n",
                         since.c_str());
            return kExitUsage;
        }
    }
    // The history's path is derived from the journal's, so choosing another journal also chooses
    // the history belonging to it.
    const std::filesystem::path path = AlarmHistoryPath(CliJournalPath(options));
    const AlarmHistoryRead read = ReadAlarmHistory(path);
    // Skipped lines are only a notice on stderr: the readable events are still listed and the exit
    // status is unaffected.
    if (read.malformedLines > 0) {
        std::fprintf(stderr, "kelvaractl alarms: %s: %d line(s) that are no alarm entry skipped\n",
                     path.string().c_str(), read.malformedLines);
    }
    const std::vector<AlarmEvent> events = AlarmsNewestFirst(read.events, filter);
    // With --csv the events go to the file and stdout stays empty.
    if (!csv.empty()) {
        if (!WriteFileAtomically(csv, AlarmCsv(events), &error)) {
            std::fprintf(stderr, "kelvaractl alarms: %s\n", error.c_str());
            return kExitFailure;
        }
        return kExitOk;
    }
    // An empty result prints nothing and still counts as success.
    std::string out;
    for (const AlarmEvent& e : events) {
        out += TabSafe(e.time) + "\t" + std::to_string(e.station) + "\t" + TabSafe(e.drive) + "\t" +
               std::to_string(e.code) + "\t" + TabSafe(e.name) + "\n";
    }
    std::fputs(out.c_str(), stdout);
    return kExitOk;
}

// Constructing this object adds the command to the CliCommands() list during static
// initialization, so nothing else here has to name it.
const CliCommandRegistration kAlarms({
    "alarms",
    "  alarms [--since TIME] [--station N] [--csv FILE] [--journal FILE]\n"
    "         the alarm codes the program and status --watch saw change, newest\n"
    "         first, one tab-separated line each: time station drive code name\n"
    "         (code 0: the alarm went); --csv writes the same with a header line",
    &RunAlarms,
});

}  // namespace

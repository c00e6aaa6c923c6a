// kelvaractl cam: writes a cam table to the drive through its spline, and reads
// the cam block back, exactly as the cam page does.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "base/input_file.h"
#include "base/text_util.h"
#include "cli/cli_command.h"
#include "cli/cli_link.h"
#include "cli/cli_progress.h"
#include "cli/link_options.h"
#include "drive/app/kelvara_app.h"
#include "drive/cam/cam_csv.h"
#include "drive/cam/cam_table.h"
#include "drive/cam/cam_texts.h"
#include "drive/cam/cam_transfer.h"
#include "link/modbus_link.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Used for master and slave alike when the matching option is absent.
constexpr double kDefaultPulses = 100000.0;  // as the page starts

void PrintLine(std::FILE* out, const std::u16string& text) {
    std::fprintf(out, "%s\n", U16ToUtf8(text).c_str());
}

// Takes one numeric option out of `args`. An absent option is no error and leaves `value` as it
// was, which is how the defaults in CamArgs survive; a missing or unreadable number fills `error`
// with the option's name.
bool TakeNumber(std::vector<std::string>& args, const std::string& name, double& value,
                std::string& error) {
    std::string text;
    const int taken = TakeOption(args, name, text);
    if (taken < 0 || (taken > 0 && !ParseCamNumber(Utf8ToU16(text), value))) {
        error = name + " needs a number";
        return false;
    }
    return true;
}

bool ReadTextFile(const std::string& path, std::string& text, std::string& why) {
    if (path == "-") {
        // Read no further than one byte past the limit: stdin may never end.
        text.clear();
        char chunk[4096];
        // The last, short read puts the stream into a failed state but still delivers bytes, so
        // the loop goes by gcount rather than by the stream. The next read then yields 0 and ends
        // it. The size test stops an endless input after at most one chunk beyond the limit.
        while (text.size() <= kMaxCamCsvBytes && std::cin.read(chunk, sizeof chunk).gcount() > 0) {
            text.append(chunk, static_cast<std::size_t>(std::cin.gcount()));
        }
        if (text.size() > kMaxCamCsvBytes) {
            why = "too long for a cam table";
            return false;
        }
        return true;
    }
    // An empty problem text means the file may be read; the size limit is the one stdin gets.
    why = InputFileProblem(path, kMaxCamCsvBytes);
    if (!why.empty()) {
        return false;
    }
    // Binary mode hands the parser the file's bytes without line-end translation, just as they
    // were counted against the limit.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "cannot be opened";
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// What the command line asked for, filled by ParseCamArgs. `points` is used by write alone and
// `csv` by read alone; an empty string means the option was not given.
struct CamArgs {
    std::string action;
    std::string points;
    std::string csv;
    double masterPulses = kDefaultPulses;
    double slavePulses = kDefaultPulses;
};

// The table is read and its curve built before the line is opened: a bad
// input never costs the drive a request.
bool LoadCurve(const CamArgs& a, CCubicSplineInterpolation& spline) {
    std::string text;
    std::string why;
    if (!ReadTextFile(a.points, text, why)) {
        std::fprintf(stderr, "kelvaractl cam: cannot read %s: %s\n", a.points.c_str(), why.c_str());
        return false;
    }
    CamPoints points;
    std::string error;
    if (!ParseCamCsv(text, points, error)) {
        std::fprintf(stderr, "kelvaractl cam: %s: %s\n", a.points.c_str(), error.c_str());
        return false;
    }
    // Points that parse can still be refused here, so a successful return promises the caller a
    // built spline.
    if (!spline.Build(points)) {
        std::fprintf(stderr, "kelvaractl cam: %s: no cam curve passes through these points\n",
                     a.points.c_str());
        return false;
    }
    return true;
}

// Sends the curve as one job on the link thread and prints the resulting table. The spline must
// already be built by LoadCurve. The status tells three outcomes apart: success, a stop by Ctrl-C
// and any other failure.
int Write(CKelvaraApp& app, CliLink& link, const CamArgs& a,
          const CCubicSplineInterpolation& spline) {
    CamWriteInput input;
    // RunCam gets here only after LoadCurve succeeded, so there is a curve to send.
    input.curveDrawn = true;
    input.start = CamStartAddress(app.cfg);
    input.masterPulses = a.masterPulses;
    input.slavePulses = a.slavePulses;
    CamMessage message;
    CamBlockContent sent;
    const int words = kCamBlockWords;
    // The watch counts requests against the block's 78 words, so its Done() can serve as a word
    // count in the message below. It must exist before the job starts, because its gate is what
    // lets Ctrl-C stop the transfer.
    TransferWatch watch(app, "kelvaractl cam write", words);
    if (!link.Run([&](LinkPort*) { return WriteCam(app, input, spline, message, &sent); })) {
        // Ends the progress line first, so that the message starts on a line of its own.
        watch.EndProgress();
        // A stopped transfer also comes back as false, so the interrupt is checked before the
        // failure is put down to the transfer itself.
        if (watch.Interrupted()) {
            std::fprintf(stderr,
                         "kelvaractl cam write: interrupted after %d of %d words; the drive's "
                         "cam block holds the new words up to there and its old ones after\n",
                         watch.Done(), words);
            return kExitInterrupted;
        }
        PrintLine(stderr, message.text);
        return kExitFailure;
    }
    watch.EndProgress();
    // The positions printed are those reported back in `sent`, each with its angle: entry k stands
    // at k times kCamBlockAngleStep.
    for (std::size_t k = 0; k < sent.positions.size(); ++k) {
        std::printf("%d\t%d\n", kCamBlockAngleStep * static_cast<int>(k), sent.positions[k]);
    }
    // Only the table is data; the outcome is for the person watching.
    PrintLine(stderr, message.text);
    return kExitOk;
}

// Fetches the block in one job and then writes it in one of three forms: CSV on stdout, CSV in a
// file, or tab-separated lines headed by the two pulse counts. Nothing is output unless the whole
// read succeeded.
int Read(CKelvaraApp& app, CliLink& link, const CamArgs& a) {
    CamBlockContent content;
    CamMessage message;
    if (!link.Run(
            [&](LinkPort*) { return ReadCam(app, CamStartAddress(app.cfg), content, message); })) {
        PrintLine(stderr, message.text);
        return kExitFailure;
    }
    // With --csv the table goes there only, so stdout never mixes two formats.
    if (a.csv == "-") {
        const std::string text = CamCsvText(CamPointsFromBlock(content));
        std::fwrite(text.data(), 1, text.size(), stdout);
        return kExitOk;
    }
    if (!a.csv.empty()) {
        std::string error;
        if (!WriteCamCsv(a.csv, CamPointsFromBlock(content), error)) {
            std::fprintf(stderr, "kelvaractl cam: %s\n", error.c_str());
            return kExitFailure;
        }
        return kExitOk;
    }
    // These two lines come only in the plain listing; the CSV branches above pass on just the
    // points made from the block.
    std::printf("master pulses\t%d\nslave pulses\t%d\n", content.masterPulses, content.slavePulses);
    for (std::size_t k = 0; k < content.positions.size(); ++k) {
        std::printf("%d\t%d\n", kCamBlockAngleStep * static_cast<int>(k), content.positions[k]);
    }
    return kExitOk;
}

// Checks the words left over by ParseLinkOptions. The options have to be taken out before the
// action is looked for, since they may stand on either side of it; after that exactly one word may
// remain. On false, `error` holds the text to print.
bool ParseCamArgs(std::vector<std::string>& words, CamArgs& a, std::string& error) {
    if (TakeOption(words, "--points", a.points) < 0 || TakeOption(words, "--csv", a.csv) < 0) {
        error = "--points and --csv need a file";
        return false;
    }
    if (!TakeNumber(words, "--master-pulses", a.masterPulses, error) ||
        !TakeNumber(words, "--slave-pulses", a.slavePulses, error) ||
        HasUnknownOption(words, error)) {
        return false;
    }
    // "cam" alone leaves no word and "cam read write" leaves two; both are refused.
    if (words.size() != 1 || (words[0] != "write" && words[0] != "read")) {
        error = "give write or read";
        return false;
    }
    a.action = words[0];
    // Write has no use for a CSV target, so the option is refused rather than silently ignored.
    if (a.action == "write" && (a.points.empty() || !a.csv.empty())) {
        error = "write needs --points FILE (and takes no --csv)";
        return false;
    }
    if (a.action == "read" && !a.points.empty()) {
        error = "read takes no --points";
        return false;
    }
    return true;
}

// Runs the command in order of rising cost: arguments, configuration, curve, line, transfer. Each
// step returns on failure, so the line is opened only when everything that can be checked without
// the drive has passed.
int RunCam(const std::vector<std::string>& args) {
    std::vector<std::string> words = args;
    LinkOptions options;
    CamArgs a;
    std::string error;
    if (!ParseLinkOptions(words, options, error) || !ParseCamArgs(words, a, error)) {
        std::fprintf(stderr, "kelvaractl cam: %s\n", error.c_str());
        return kExitUsage;
    }
    CKelvaraApp& app = theApp();
    if (!LoadAppConfig(options, "cam", app, kNeedsCam)) {
        return kExitUsage;
    }
    CCubicSplineInterpolation spline;
    // The short circuit leaves the spline unbuilt for a read, which never looks at it.
    if (a.action == "write" && !LoadCurve(a, spline)) {
        return kExitFailure;
    }
    CliLink link(app);
    if (!link.Open(options)) {
        return kExitFailure;
    }
    // Starts after the line is open and before the first transfer, under the name "cam write" or
    // "cam read".
    StartCliJournal(options, app, "cam " + a.action);
    const int status = a.action == "write" ? Write(app, link, a, spline) : Read(app, link, a);
    // Closes the line before the status is returned; the early returns above leave that to the
    // destructor of `link`.
    link.Stop();
    return status;
}

// Registers the command by its construction; run receives the words after "cam".
const CliCommandRegistration kCam({
    "cam",
    "  cam write --points FILE [--master-pulses N] [--slave-pulses N] | read [--csv FILE]\n"
    "         (FILE - is stdin / stdout; pulses default to the cam page's values)\n"
    "         [--device PATH | --port COMn] [--baud N] [--station N] [--cfg FILE]\n"
    "         the cam block: a table of angle,position rows through its spline",
    &RunCam,
});

}  // namespace

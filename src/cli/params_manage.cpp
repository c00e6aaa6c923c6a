// kelvaractl params actions that work on a drive's parameters as a whole:
// backup, diff, import of what differs, snapshot, restore and CSV export.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/text_util.h"
#include "cli/cli_progress.h"
#include "cli/params_common.h"
#include "drive/params/param_commands.h"
#include "drive/params/param_csv.h"
#include "drive/params/param_diff.h"
#include "drive/params/param_restore.h"
#include "drive/params/param_rules.h"
#include "drive/params/param_selection.h"
#include "drive/params/param_snapshot.h"
#include "drive/params/param_write.h"

namespace {

// Exit statuses of the diff actions. Here 1 means "different", so a file or drive that cannot be
// read has to return 2. RunForStations keeps the largest status, so a station that could not be
// compared outranks one that merely differs.
constexpr int kDiffEqual = 0;
constexpr int kDiffDifferent = 1;
constexpr int kDiffTrouble = 2;

std::string Field(const CKelvaraApp& app, const ParameterRef& at, int column) {
    return U16ToUtf8(app.cfg.GetParameterField(at.group, at.row, column));
}

std::string Label(const CKelvaraApp& app, const ParameterRef& at) {
    return U16ToUtf8(ParameterLabel(app.cfg, at.group, at.row));
}

// The cast keeps the 16 bits as they are: a stored -1 goes in as 65535. ParameterValue also gets
// the configuration and the row, so the number printed is the row's value and not the bare word.
int Value(const CKelvaraApp& app, const ParameterRef& at, std::int16_t word) {
    return ParameterValue(app.cfg, at, static_cast<std::uint16_t>(word));
}

// "P1-05<TAB>name<TAB>a<TAB>b", one line per difference.
void PrintDifferences(const CKelvaraApp& app, const std::vector<ParameterDifference>& diffs) {
    for (const auto& d : diffs) {
        std::printf("%s\t%s\t%d\t%d\n", Field(app, d.at, kParamNumber).c_str(),
                    Field(app, d.at, kParamName).c_str(), Value(app, d.at, d.a),
                    Value(app, d.at, d.b));
    }
    // Flushed here so the rows come out before the summary line that follows on stderr when both
    // streams go to the same place.
    std::fflush(stdout);
}

// Takes the values from the application's image and sends no request, so it stands for the drive
// only after ReadDriveGroups has returned true.
ParameterGroupValues DriveValues(const CKelvaraApp& app) {
    return GroupsFromImage(app.paramImage.Words(), app.paramCount);
}

// Each mismatch is a failure of its own: all are printed, and the first becomes the summary if
// nothing failed before it.
void ReportMismatches(const CKelvaraApp& app, const std::vector<ReadBackMismatch>& list,
                      ParamsOutcome& out) {
    for (const auto& m : list) {
        out.Fail(Label(app, m.at) + ": wrote " + std::to_string(Value(app, m.at, m.written)) +
                 ", the drive holds " + std::to_string(Value(app, m.at, m.readBack)));
    }
}

// For information only: skipped rows do not mark the outcome as failed. `how` ends the sentence
// with the way to write such a row after all, which differs between import and restore.
void ReportSkippedLine(const CKelvaraApp& app, const WritePlan& plan, const char* how) {
    for (const auto& at : plan.skippedLine) {
        std::fprintf(stderr, "%s: not written (a setting of this unit or its line; %s)\n",
                     Label(app, at).c_str(), how);
    }
}

// Requests of reading every group.
int GroupReads(const CKelvaraApp& app) {
    int requests = 0;
    for (int g = 0; g < kParameterGroups; ++g) {
        // Rounds up to requests of 20 rows: 45 rows take (45 + 19) / 20 = 3, 100 rows take 5, an
        // empty group none. The clamp keeps a count outside 0..100 from distorting the total.
        requests += (std::clamp(app.paramCount[static_cast<std::size_t>(g)], 0, 100) + 19) / 20;
    }
    return requests;
}

// "P1", "P0..P2", or "nothing" for an empty span.
std::string GroupSpan(int first, int last) {
    // Happens when the import stops in the first group, which asks for the span 0 to -1, or in the
    // last one, where the span after it is empty.
    if (first > last) {
        return "nothing";
    }
    const std::string head = "P" + std::to_string(first);
    return first == last ? head : head + "..P" + std::to_string(last);
}

// The drive as the import just read it, kept before anything is written, so
// an import that goes wrong or is stopped halfway can be undone. Without it
// nothing is written: a script cannot be asked whether to go on regardless.
bool SnapshotBeforeImport(const CKelvaraApp& app, const ParamsRequest& req, int station,
                          std::filesystem::path& path, ParamsOutcome& out) {
    const std::filesystem::path dir =
        req.snapshots.empty() ? SnapshotDir(ExecutableDir()) : std::filesystem::path(req.snapshots);
    std::u16string error;
    if (!SaveSnapshot(app, dir, path, error, station)) {
        out.Fail("kelvaractl params import: no snapshot saved (" + U16ToUtf8(error) +
                 "); nothing written");
        return false;
    }
    std::fprintf(stderr, "kelvaractl params import: snapshot of the drive before the import: %s\n",
                 path.string().c_str());
    return true;
}

// What became of the import's writes, said on stderr; the exit status.
int ImportWriteStatus(const CKelvaraApp& app, const WritePlan& plan, const WriteOutcome& result,
                      int requestsDone, ParamsOutcome& out) {
    // `written` counts the finished rows, so it is also the index of the row the stop fell on.
    // With three P0 rows and two P1 rows planned and four written, writes[4] lies in P1: P0 is
    // said as written, P1 as partly or not at all, P2 and up as not written. A stop must therefore
    // leave at least one planned row unwritten.
    if (result.stopped) {
        // Rows go P0 first, so the groups before the one stopped in are done.
        const int stoppedIn = plan.writes[static_cast<std::size_t>(result.written)].at.group;
        out.Fail("kelvaractl params import: interrupted after " + std::to_string(requestsDone) +
                 " of " +
                 std::to_string(GroupReads(app) + 2 * static_cast<int>(plan.writes.size())) +
                 " requests; written: " + GroupSpan(0, stoppedIn - 1) + "; P" +
                 std::to_string(stoppedIn) + " partly or not at all; not written: " +
                 GroupSpan(stoppedIn + 1, kParameterGroups - 1));
        return kExitInterrupted;
    }
    // A negative register means that no write failed. Mismatches are looked at only then, and a
    // single one still turns the status into a failure.
    if (result.failedRegister >= 0) {
        out.Fail(ScreenText(app, kImportFailedText) + result.errorText);
        return kParamsExitFailure;
    }
    ReportMismatches(app, result.mismatches, out);
    return result.mismatches.empty() ? kParamsExitOk : kParamsExitFailure;
}

// The command names --station and not --stations: ParamsRestore would add the "-st03" tag to the
// path for a run over several stations and miss the snapshot, whose path is already complete.
void SayWayBack(const std::filesystem::path& snapshot, int station) {
    const std::string at = station > 0 ? " --station " + std::to_string(station) : "";
    std::fprintf(stderr,
                 "kelvaractl params import: to put the drive back as it was before the import: "
                 "kelvaractl params restore %s%s\n",
                 snapshot.string().c_str(), at.c_str());
}

}  // namespace

int ParamsBackup(CKelvaraApp& app, const ParamsRequest& req, int station, ParamsOutcome& out) {
    {
        // The watch lives in this inner block, so it is gone before the values are written to the
        // file or to stdout.
        TransferWatch watch(app, "kelvaractl params backup", GroupReads(app));
        // A script gets no file at all rather than one holding stale values.
        if (!ReadDriveGroups(app, out, &watch)) {
            // ReadDriveGroups adds no message for a Ctrl-C stop, so it is worded here with its own
            // status; for other failures the outcome already has the text.
            if (watch.Interrupted()) {
                watch.EndProgress();
                out.Fail("kelvaractl params backup: interrupted after " +
                         std::to_string(watch.Done()) + " of " + std::to_string(GroupReads(app)) +
                         " reads; no file written");
                return kExitInterrupted;
            }
            return kParamsExitFailure;
        }
    }
    // Without a name per station, each drive of the run would overwrite the backup of the one
    // before.
    const std::string path = station > 0 ? StationFileName(req.words[0], station) : req.words[0];
    std::string error;
    if (IsStdStream(path)) {
        if (!WriteOutputBytes(path, EncodeParameterFile(DriveValues(app)), error)) {
            out.Fail("kelvaractl: " + error);
            return kParamsExitFailure;
        }
        return kParamsExitOk;
    }
    if (!WriteParameterFile(path, DriveValues(app), &error)) {
        out.Fail("kelvaractl: " + error);
        return kParamsExitFailure;
    }
    return kParamsExitOk;
}

int ParamsDiffFiles(const CKelvaraApp& app, const std::string& a, const std::string& b) {
    ParameterGroupValues first;
    ParameterGroupValues second;
    std::string error;
    // Both files must load before a row is printed. The second is not tried when the first fails,
    // so `error` belongs to the file that stopped the comparison.
    if (!LoadParamsFile(app, a, first, error) || !LoadParamsFile(app, b, second, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return kDiffTrouble;
    }
    const auto diffs = DiffParameterValues(first, second);
    PrintDifferences(app, diffs);
    return diffs.empty() ? kDiffEqual : kDiffDifferent;
}

int ParamsDiffDrive(CKelvaraApp& app, const ParamsRequest& req, int station, ParamsOutcome& out) {
    ParameterGroupValues file;
    std::string error;
    // The file comes first, so an unusable one is refused before any request goes to the drive.
    if (!LoadParamsFile(app, req.words[0], file, error)) {
        out.Fail(error);
        return kDiffTrouble;
    }
    if (!ReadDriveGroups(app, out)) {
        return kDiffTrouble;
    }
    // The order sets the printed columns: the drive's value, then the file's.
    const auto diffs = DiffParameterValues(DriveValues(app), file);
    if (station > 0) {
        // Printed even when no row differs, so each compared station shows up on stdout.
        std::printf("# station %d\n", station);
    }
    PrintDifferences(app, diffs);
    if (!diffs.empty()) {
        // Differing is no failure, so Fail is not used. The summary still has to change:
        // RunForStations replaces an "ok" that comes with a nonzero status by "failed".
        out.summary =
            std::to_string(diffs.size()) + (diffs.size() == 1 ? " row differs" : " rows differ");
    }
    return diffs.empty() ? kDiffEqual : kDiffDifferent;
}

// Works in a fixed order: load the file, read the drive, plan the rows, refuse or list them, save
// a snapshot, then write. Every return before WritePlannedRows leaves the drive's parameters as
// they were.
int ParamsImport(CKelvaraApp& app, const ParamsRequest& req, int station, ParamsOutcome& out) {
    ParameterGroupValues file;
    std::string error;
    if (!LoadParamsFile(app, req.words[0], file, error)) {
        out.Fail(error);
        return kParamsExitFailure;
    }
    ParameterSelection only;
    // A malformed --only ends with the usage status before the drive is read.
    if (req.hasOnly && !only.Parse(req.only, error)) {
        out.Fail("kelvaractl params import: " + error);
        return kParamsExitUsage;
    }
    // Only the reads can be counted yet; the number of writes is known once the plan exists, and
    // Expect raises the total then.
    TransferWatch watch(app, "kelvaractl params import", GroupReads(app));
    if (!ReadDriveGroups(app, out, &watch)) {
        watch.EndProgress();
        if (watch.Interrupted()) {
            out.Fail(
                std::string("kelvaractl params import: interrupted while reading the drive; "
                            "nothing written"));
            return kExitInterrupted;
        }
        return kParamsExitFailure;
    }
    const ParameterGroupValues drive = DriveValues(app);
    const auto diffs = DiffParameterValues(drive, file);
    // Such rows only bring a warning; the import goes on with the others.
    const auto identity = IdentityDifferences(app.cfg, diffs);
    for (const auto& d : identity) {
        // Said before anything is written; the rows themselves are read-only
        // and never sent.
        std::fprintf(stderr,
                     "%s: the drive has %d, the file %d: the file comes from another unit\n",
                     Label(app, d.at).c_str(), Value(app, d.at, d.a), Value(app, d.at, d.b));
    }
    // The input holds pointers to `file` and `drive`, and its callbacks refer to `only`, so all
    // three must outlive the planning.
    WritePlanInput input;
    input.target = &file;
    input.drive = &drive;
    // Without --only both callbacks stay unset. With it, `chosen` tells whether the selection
    // covers a row and `picked` whether the row is named exactly.
    if (req.hasOnly) {
        input.chosen = [&](int g, int r) {
            return only.Matches(app.cfg.GetParameterField(g, r, kParamNumber));
        };
        input.picked = [&](int g, int r) {
            return only.NamesExactly(app.cfg.GetParameterField(g, r, kParamNumber));
        };
    }
    input.leaveOutOfLimits = req.skipOutOfRange;
    const WritePlan plan = PlanParameterWrites(app.cfg, input);
    ReportSkippedLine(app, plan, "name it in --only to write it");
    // One row outside its limits refuses the whole import, but every such row is reported first.
    // With skipOutOfRange set, the rows left out are listed by the next loop instead.
    if (!plan.outOfLimits.empty()) {
        for (const auto& line : plan.outOfLimits) {
            out.Fail(line);
        }
        return kParamsExitFailure;
    }
    for (const auto& line : plan.leftOutOfLimits) {
        std::fprintf(stderr, "%s: not written, left as the drive has it\n",
                     U16ToUtf8(line).c_str());
    }
    // Stands after the limit check, so a dry run refuses the same files as a real import. The rows
    // go to stdout with the drive's value before the new one, the count to stderr, which keeps
    // piped output to rows alone.
    if (req.dryRun) {
        for (const auto& w : plan.writes) {
            const int now = Value(
                app, w.at,
                drive[static_cast<std::size_t>(w.at.group)][static_cast<std::size_t>(w.at.row)]);
            std::printf("%s\t%s\t%d\t%d\n", Field(app, w.at, kParamNumber).c_str(),
                        Field(app, w.at, kParamName).c_str(), now, Value(app, w.at, w.value));
        }
        std::fprintf(stderr, "kelvaractl params import: dry run, %zu rows would be written\n",
                     plan.writes.size());
        return kParamsExitOk;
    }
    // Stays empty when there is nothing to write; the end of the import uses that to tell whether
    // there is a snapshot to go back to.
    std::filesystem::path snapshot;
    if (!plan.writes.empty()) {
        // Ends the progress line first so that the snapshot message does not run into it.
        watch.EndProgress();
        if (!SnapshotBeforeImport(app, req, station, snapshot, out)) {
            return kParamsExitFailure;
        }
    }
    // Two requests for each planned row on top of the reads: 8 reads and 10 rows make 28.
    // ImportWriteStatus computes the same sum for its message, so the two must change together.
    watch.Expect(GroupReads(app) + 2 * static_cast<int>(plan.writes.size()));
    const WriteOutcome result = WritePlannedRows(app, plan);
    watch.EndProgress();
    const int status = ImportWriteStatus(app, plan, result, watch.Done(), out);
    if (status != kParamsExitOk && !snapshot.empty()) {
        SayWayBack(snapshot, station);
    } else if (station == 0) {
        PrintU16Line(stderr, ScreenText(app, kImportDoneText));
    }
    return status;
}

int ParamsSnapshot(CKelvaraApp& app, const ParamsRequest& req, int station, ParamsOutcome& out) {
    // The optional word is a folder here, not a file name; the full path comes back from
    // TakeSnapshot.
    const std::filesystem::path dir =
        req.words.empty() ? SnapshotDir(ExecutableDir()) : std::filesystem::path(req.words[0]);
    std::filesystem::path path;
    std::u16string error;
    if (!TakeSnapshot(app, dir, path, error, station)) {
        out.Fail(error);
        return kParamsExitFailure;
    }
    // The path is the only thing this action puts on stdout, so a script can capture it.
    std::printf("%s\n", path.string().c_str());
    std::fflush(stdout);
    return kParamsExitOk;
}

int ParamsRestore(CKelvaraApp& app, const ParamsRequest& req, int station, ParamsOutcome& out) {
    // Each drive gets back its own file, as backup --stations named them.
    const std::string path = station > 0 ? StationFileName(req.words[0], station) : req.words[0];
    ParameterGroupValues saved;
    std::string error;
    if (!LoadParamsFile(app, path, saved, error)) {
        out.Fail(error);
        return kParamsExitFailure;
    }
    // The reports below run from skipped rows and limits to errors, mismatches and rows left
    // different. The first one that calls Fail becomes the summary, so their order matters.
    const RestoreOutcome r = RestoreParameters(app, saved);
    ReportSkippedLine(app, r.plan, "set it with params set");
    for (const auto& line : r.plan.outOfLimits) {
        out.Fail(line);
    }
    if (!r.error.empty()) {
        // The import-failed text is put in front only when a register was refused; other errors
        // stand alone.
        out.Fail(r.write.failedRegister >= 0 ? ScreenText(app, kImportFailedText) + r.error
                                             : r.error);
    }
    ReportMismatches(app, r.write.mismatches, out);
    // In these entries `written` carries the file's value and `readBack` what the drive holds.
    for (const auto& m : r.left) {
        out.Fail(Label(app, m.at) + ": the drive holds " +
                 std::to_string(Value(app, m.at, m.readBack)) + " after the restore, the file " +
                 std::to_string(Value(app, m.at, m.written)));
    }
    // The status follows `ok` alone; the lines reported above do not change it by themselves.
    if (!r.ok) {
        return kParamsExitFailure;
    }
    if (station == 0) {
        std::fprintf(stderr,
                     "kelvaractl params restore: %d rows written; the drive holds the file\n",
                     r.write.written);
    }
    return kParamsExitOk;
}

int ParamsExportCsv(CKelvaraApp& app, const ParamsRequest& req, int station, ParamsOutcome& out) {
    ParameterGroupValues file;
    std::string error;
    // The file is optional and is loaded before the drive is read, so a bad one costs no requests.
    if (!req.file.empty() && !LoadParamsFile(app, req.file, file, error)) {
        out.Fail(error);
        return kParamsExitFailure;
    }
    if (!ReadDriveGroups(app, out)) {
        return kParamsExitFailure;
    }
    const ParameterGroupValues drive = DriveValues(app);
    // A null pointer tells ParameterCsv that there is no file to set beside the drive's values.
    const std::string csv = ParameterCsv(app.cfg, &drive, req.file.empty() ? nullptr : &file);
    if (req.csv == "-") {
        // On stdout the stations share one stream, so a heading parts them; in files the name
        // does, "out.csv" becoming "out-st03.csv".
        if (station > 0) {
            std::printf("# station %d\n", station);
        }
        std::fwrite(csv.data(), 1, csv.size(), stdout);
        std::fflush(stdout);
        return kParamsExitOk;
    }
    if (!WriteFileAtomically(station > 0 ? StationFileName(req.csv, station) : req.csv, csv,
                             &error)) {
        out.Fail("kelvaractl: " + error);
        return kParamsExitFailure;
    }
    return kParamsExitOk;
}

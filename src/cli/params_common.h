#pragma once
// Pieces shared by the actions of `kelvaractl params`.

#include <cstdio>
#include <string>
#include <vector>

#include "cli/link_options.h"
#include "drive/app/kelvara_app.h"
#include "drive/params/parameter_file.h"

inline constexpr int kParamsExitOk = 0;
inline constexpr int kParamsExitFailure = 1;
inline constexpr int kParamsExitUsage = 2;

void PrintU16Line(std::FILE* out, const std::u16string& text);
std::u16string ScreenText(const CKelvaraApp& app, int n);

// A person at a terminal is asked `question`; a script has to say --yes.
bool ConfirmedByUser(const std::string& action, const std::u16string& question, bool yes);

// What the command line asked of `params` beyond the link options.
struct ParamsRequest {
    std::string action;
    std::vector<std::string> words;  // after the action word
    bool yes = false;
    bool dryRun = false;
    bool skipOutOfRange =
        false;  // import: rows outside their limits are left as the drive has them
    bool hasOnly = false;
    std::string only;
    std::string against;
    std::string csv;
    std::string file;
    std::string snapshots;      // where import keeps its snapshot; empty: beside the program
    std::vector<int> stations;  // empty: the one of --station
};

// What became of one drive: "ok", or the first failure, for the summary line
// of a run over several stations. Failures are said on stderr as they happen.
struct ParamsOutcome {
    std::string summary = "ok";
    bool failed = false;
    void Fail(const std::string& text);
    void Fail(const std::u16string& text);
};

// Loads a parameter file for the configuration's tables; `error` says why not.
bool LoadParamsFile(const CKelvaraApp& app, const std::string& path, ParameterGroupValues& values,
                    std::string& error);

class TransferWatch;

// Reads every group; the first failure goes to `out` (after ending the
// watch's progress line), except a stop at Ctrl-C, which the caller says.
bool ReadDriveGroups(CKelvaraApp& app, ParamsOutcome& out, TransferWatch* watch = nullptr);

// The actions that manage a drive's parameters as a whole (params_manage.cpp).
// `station` > 0 when the action is one of several drives on the line.
// diff: 0 equal, 1 different, 2 could not compare.
using ParamsAction = int (*)(CKelvaraApp&, const ParamsRequest&, int station, ParamsOutcome&);
int ParamsBackup(CKelvaraApp& app, const ParamsRequest& req, int station, ParamsOutcome& out);
int ParamsDiffDrive(CKelvaraApp& app, const ParamsRequest& req, int station, ParamsOutcome& out);
int ParamsImport(CKelvaraApp& app, const ParamsRequest& req, int station, ParamsOutcome& out);
int ParamsSnapshot(CKelvaraApp& app, const ParamsRequest& req, int station, ParamsOutcome& out);
int ParamsRestore(CKelvaraApp& app, const ParamsRequest& req, int station, ParamsOutcome& out);
int ParamsExportCsv(CKelvaraApp& app, const ParamsRequest& req, int station, ParamsOutcome& out);
int ParamsDiffFiles(const CKelvaraApp& app, const std::string& a, const std::string& b);

// "backup.dat" for station 3 -> "backup-st03.dat".
std::string StationFileName(const std::string& path, int station);

// Runs `one` for each station in turn over its own link, printing one summary
// line per station on stderr; a failure never stops the others, Ctrl-C stops
// the run (the stations left are said as not done). The result is the worst
// exit status of the stations, 130 after Ctrl-C.
int RunForStations(const LinkOptions& options, CKelvaraApp& app, const ParamsRequest& req,
                   ParamsAction one);

// "1-12", "1,3,5", "1-3,7": stations 1..247 in the given order, no repeats.
bool ParseStationList(const std::string& text, std::vector<int>& out, std::string& error);

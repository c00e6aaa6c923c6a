// Several drives on one line, one after the other: each gets its own link at
// its station, a clean parameter image (so one axis's values never pass for
// another's old values in the journal) and one summary line.
#include <algorithm>
#include <cstdio>

#include "cli/cli_link.h"
#include "cli/cli_progress.h"
#include "cli/params_common.h"

bool ParseStationList(const std::string& text, std::vector<int>& out, std::string& error) {
    if (!ParseNumberList(text, 1, 247, out)) {
        error = "--stations must be a list of stations 1..247 such as 1-12 or 1,3,5, not '" + text +
                "'";
        return false;
    }
    return true;
}

int RunForStations(const LinkOptions& options, CKelvaraApp& app, const ParamsRequest& req,
                   ParamsAction one) {
    int worst = kParamsExitOk;
    bool interrupted = false;
    for (const int station : req.stations) {
        // Ctrl-C is the person's wish to stop the run, not one drive's failure.
        if (interrupted) {
            std::fprintf(stderr, "station %d: not done (interrupted)\n", station);
            continue;
        }
        LinkOptions at = options;
        at.station = station;
        app.paramImage.Clear();
        app.station = station;
        ParamsOutcome outcome;
        int status = kParamsExitFailure;
        // Each station over a line of its own, opened and closed on the
        // application's link thread; its action runs there as one job.
        CliLink link(app);
        if (!link.Open(at)) {
            outcome.Fail("cannot open " + at.device);
        } else {
            status = link.Run([&](LinkPort*) { return one(app, req, station, outcome); });
        }
        link.Stop();
        if (status != kParamsExitOk && !outcome.failed && outcome.summary == "ok") {
            outcome.summary = "failed";
        }
        std::fprintf(stderr, "station %d: %s\n", station, outcome.summary.c_str());
        std::fflush(stderr);
        interrupted = status == kExitInterrupted;
        worst = interrupted ? kExitInterrupted : std::max(worst, status);
    }
    return worst;
}

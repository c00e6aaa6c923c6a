// Several drives on one line, one after the other: each gets its own link at
// its station, a clean parameter image (so one axis's values never pass for
// another's old values in the journal) and one summary line.
#include <algorithm>
#include <cstdio>

#include "cli/params_common.h"

bool ParseStationList(const std::string& text, std::vector<int>& out, std::string& error) {
    out.clear();
    error =
        "--stations must be a list of stations 1..247 such as 1-12 or 1,3,5, not '" + text + "'";
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const std::size_t dash = item.find('-');
        long long first = 0;
        long long last = 0;
        if (dash == std::string::npos) {
            if (!ParseInteger(item, 1, 247, first)) {
                return false;
            }
            last = first;
        } else if (!ParseInteger(item.substr(0, dash), 1, 247, first) ||
                   !ParseInteger(item.substr(dash + 1), 1, 247, last) || last < first) {
            return false;
        }
        for (long long s = first; s <= last; ++s) {
            if (std::find(out.begin(), out.end(), static_cast<int>(s)) == out.end()) {
                out.push_back(static_cast<int>(s));
            }
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    error.clear();
    return !out.empty();
}

int RunForStations(const LinkOptions& options, CKelvaraApp& app, const ParamsRequest& req,
                   ParamsAction one) {
    int worst = kParamsExitOk;
    for (const int station : req.stations) {
        LinkOptions at = options;
        at.station = station;
        app.paramImage.fill(0);
        app.paramImageRead.reset();
        app.station = station;
        ParamsOutcome outcome;
        int status = kParamsExitFailure;
        if (!OpenAppLink(at, app)) {
            outcome.Fail("cannot open " + at.device);
        } else {
            status = one(app, req, station, outcome);
            CloseAppLink(app);
        }
        if (status != kParamsExitOk && !outcome.failed && outcome.summary == "ok") {
            outcome.summary = "failed";
        }
        std::fprintf(stderr, "station %d: %s\n", station, outcome.summary.c_str());
        std::fflush(stderr);
        worst = std::max(worst, status);
    }
    return worst;
}

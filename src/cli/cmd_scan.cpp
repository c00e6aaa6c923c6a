// kelvaractl scan: finds the drives on a line by trying every baud rate and
// station, so a wrong rate or station number is found instead of guessed.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_command.h"
#include "cli/cli_link.h"
#include "cli/link_options.h"
#include "config/read_cfg_file.h"
#include "drive/app/drive_identity.h"
#include "link/line_scan.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "  scan (--device PATH | --port COMn) [--baud N] [--bauds LIST] [--stations LIST]\n"
    "       [--cfg FILE]\n"
    "      try the baud rates (--baud first, then 115200, 19200, 9600, 57600,\n"
    "      38400, 4800) and stations 1..50 with a one-register read; prints\n"
    "      'station N baud B model M version V' for each drive that answers\n"
    "      (model and version: the read-only parameters the configuration names\n"
    "      so; '?' when the drive did not give one). LIST: 3,5,10-20";

int Usage(const std::string& error) {
    std::fprintf(stderr, "kelvaractl scan: %s\n", error.c_str());
    return kExitUsage;
}

// "station 3 baud 19200 model 1204 version 105"; a field the configuration
// does not name is left out.
std::string HitLine(const ScanHit& hit, const std::vector<const char*>& labels) {
    std::string line =
        "station " + std::to_string(hit.station) + " baud " + std::to_string(hit.baud);
    for (std::size_t i = 0; i < labels.size() && i < hit.identity.size(); ++i) {
        line += std::string(" ") + labels[i] + " " +
                (hit.identity[i].read ? std::to_string(hit.identity[i].value) : "?");
    }
    return line;
}

bool IsScanRate(int baud) {
    for (int rate : ScanBaudOrder(0)) {
        if (rate == baud) {
            return true;
        }
    }
    return false;
}

int RunScan(const std::vector<std::string>& rawArgs) {
    std::vector<std::string> args = rawArgs;
    std::string error;
    std::string bauds;
    std::string stations;
    const int hasBauds = TakeOption(args, "--bauds", bauds);
    const int hasStations = TakeOption(args, "--stations", stations);
    if (hasBauds < 0 || hasStations < 0) {
        return Usage(hasBauds < 0 ? "--bauds needs a list" : "--stations needs a list");
    }
    LinkOptions link;
    if (!ParseLinkOptions(args, link, error) || HasUnknownOption(args, error)) {
        return Usage(error);
    }
    if (!args.empty()) {
        return Usage("unexpected argument '" + args[0] + "'");
    }
    if (link.device.empty()) {
        return Usage("give the line with --device PATH or --port COMn");
    }
    ScanPlan plan;
    plan.device = link.device;
    if (hasBauds > 0) {
        if (!ParseNumberList(bauds, 1, 10000000, plan.bauds)) {
            return Usage("--bauds must be a list like 115200,9600");
        }
        for (int b : plan.bauds) {
            if (!IsScanRate(b)) {
                return Usage("--bauds may hold 4800, 9600, 19200, 38400, 57600, 115200, not " +
                             std::to_string(b));
            }
        }
    } else {
        plan.bauds = ScanBaudOrder(link.baud);
    }
    if (hasStations > 0) {
        if (!ParseNumberList(stations, 1, 247, plan.stations)) {
            return Usage("--stations must be a list of 1..247 like 1-10,12");
        }
    } else {
        for (int s = 1; s <= 50; ++s) {
            plan.stations.push_back(s);
        }
    }
    // The identity is a help, not a need: without a configuration the scan
    // still finds the drives. One that was named must be usable, though.
    CReadCfgFile cfg;
    const std::filesystem::path cfgPath = ConfigPath(link);
    // The drive's identity is read from parameter rows: a configuration
    // named without them is refused, not used without the identity.
    if (!link.cfg.empty() && !LoadConfig(cfgPath, kNeedsParameters, "scan", cfg)) {
        return kExitUsage;
    }
    if (link.cfg.empty() && !cfgPath.empty()) {
        cfg.ReadConfigFile(cfgPath, nullptr);
    }
    const DriveIdentityParameters identity = FindDriveIdentity(cfg);
    std::vector<const char*> labels;
    if (identity.model.address >= 0) {
        plan.identityRegisters.push_back(identity.model.address);
        labels.push_back("model");
    }
    if (identity.version.address >= 0) {
        plan.identityRegisters.push_back(identity.version.address);
        labels.push_back("version");
    }
    // The whole scan is one job on the link's thread: it opens the line anew
    // for each baud rate, and its probes follow each other as they always did.
    CliLink line;
    const ScanResult result = line.Run([&](LinkPort*) {
        return ScanLine(plan, {}, [&labels](const ScanHit& hit) {
            std::printf("%s\n", HitLine(hit, labels).c_str());
            std::fflush(stdout);
        });
    });
    line.Stop();
    if (result.openError != LinkOpenError::None) {
        std::fprintf(stderr, "kelvaractl scan: cannot open %s: %s\n", plan.device.c_str(),
                     LinkOpenErrorText(result.openError));
        return kExitFailure;
    }
    // Bytes that came back show something is there, even where no drive
    // could be listed: the user learns where to look.
    for (const ScanHeard& h : result.heard) {
        std::fprintf(stderr,
                     "kelvaractl scan: station %d at %d bit/s: heard %s; something is there "
                     "(another baud rate, noise, or a second device with that station)\n",
                     h.station, h.baud, h.what.c_str());
    }
    if (result.found.empty()) {
        std::fprintf(stderr, "kelvaractl scan: no drive answered\n");
        return kExitFailure;
    }
    return 0;
}

const CliCommandRegistration kScan{{"scan", kUsage, RunScan}};

}  // namespace

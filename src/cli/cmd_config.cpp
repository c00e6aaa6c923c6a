// kelvaractl config dump|check FILE: what the program reads from a configuration
// file, and which of its lines were dropped or had no effect.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_command.h"
#include "config/cfg_check.h"
#include "config/cfg_json.h"
#include "config/read_cfg_file.h"

namespace {

int UsageError() {
    std::fprintf(stderr,
                 "usage: kelvaractl config dump FILE\n       kelvaractl config check FILE\n");
    return 2;
}

int Dump(const std::string& file) {
    // A file that cannot be opened reads as empty lists, as in the program.
    CReadCfgFile cfg;
    cfg.ReadConfigFile(file);
    const std::string json = ConfigToJson(cfg);
    std::fwrite(json.data(), 1, json.size(), stdout);
    return 0;
}

int Check(const std::string& file) {
    const CfgCheckResult result = CheckConfigFile(file);
    for (const CfgFinding& finding : result.findings) {
        std::printf("%s\n", FormatFinding(file, finding).c_str());
    }
    if (!result.readable) {
        std::fprintf(stderr, "kelvaractl: %s: cannot be read\n", file.c_str());
        return 2;
    }
    return result.findings.empty() ? 0 : 1;
}

int RunConfig(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        return UsageError();
    }
    if (args[0] == "dump") {
        return Dump(args[1]);
    }
    if (args[0] == "check") {
        return Check(args[1]);
    }
    return UsageError();
}

const CliCommandRegistration kRegistration({
    "config",
    "  config dump FILE     print the lists read from a configuration file as JSON\n"
    "  config check FILE    list the lines of a configuration file that were dropped or\n"
    "                       had no effect (exit 1 when there are any, 2 when unreadable)",
    RunConfig,
});

}  // namespace

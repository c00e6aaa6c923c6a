// kelvaractl channels: the variables `record` can take by name.
#include <cstdio>
#include <string>
#include <vector>

#include "base/text_util.h"
#include "cli/cli_command.h"
#include "cli/link_options.h"
#include "config/read_cfg_file.h"

namespace {

// Prints the waveform variables of a configuration, one tab-separated line per row. The arguments
// are checked first and the configuration is loaded next, so a bad command line or a configuration
// that fails to load ends with status 2 before any row is printed. RunChannels is handed to the
// registration object at the end, whose constructor runs with the program's other static objects.
int RunChannels(const std::vector<std::string>& args) {
    std::vector<std::string> words = args;
    LinkOptions options;
    std::string error;
    if (TakeOption(words, "--cfg", options.cfg) < 0) {
        std::fprintf(stderr, "kelvaractl channels: --cfg needs a FILE\n");
        return 2;
    }
    // An empty error here means that a stray word was left over rather than an unknown option, so
    // the message falls back to the general one.
    if (HasUnknownOption(words, error) || !words.empty()) {
        std::fprintf(stderr, "kelvaractl channels: %s\n",
                     error.empty() ? "takes only --cfg FILE" : error.c_str());
        return 2;
    }
    CReadCfgFile cfg;
    if (!LoadConfig(ConfigPath(options), kNeedsRecordable, "channels", cfg)) {
        return 2;
    }
    // Name, type and address, the columns of the configuration's own rows.
    for (std::size_t r = 0; r < cfg.waveformVariables.size(); ++r) {
        const int row = static_cast<int>(r);
        // Fields 2, 0 and 1, in that order, put the name first.
        std::printf("%s\t%s\t%s\n", U16ToUtf8(cfg.GetWaveformField(row, 2)).c_str(),
                    U16ToUtf8(cfg.GetWaveformField(row, 0)).c_str(),
                    U16ToUtf8(cfg.GetWaveformField(row, 1)).c_str());
    }
    return 0;
}

const CliCommandRegistration kChannels({
    "channels",
    "  channels [--cfg FILE]  the variables record takes by name: name, type, address",
    &RunChannels,
});

}  // namespace

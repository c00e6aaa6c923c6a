// kelvaractl: the scriptable face of the core.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli_command.h"

std::vector<CliCommand>& CliCommands() {
    static std::vector<CliCommand> commands;
    return commands;
}

namespace {

void PrintUsage(std::FILE* out) {
    std::fprintf(out, "usage: kelvaractl COMMAND [ARGS...]\n\ncommands:\n");
    for (const auto& c : CliCommands()) {
        std::fprintf(out, "%s\n", c.usage);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        PrintUsage(stderr);
        return 2;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        PrintUsage(stdout);
        return 0;
    }
    // Options may stand before the command word: the first word that is not an
    // option (or an option's value) names the command.
    for (std::size_t i = 0; i < args.size(); ++i) {
        for (const auto& c : CliCommands()) {
            if (args[i] == c.name) {
                std::vector<std::string> rest;
                rest.insert(rest.end(), args.begin(), args.begin() + static_cast<long>(i));
                rest.insert(rest.end(), args.begin() + static_cast<long>(i) + 1, args.end());
                return c.run(rest);
            }
        }
    }
    std::fprintf(stderr, "kelvaractl: unknown command\n");
    PrintUsage(stderr);
    return 2;
}

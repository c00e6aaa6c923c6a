// kelvaractl: the scriptable face of the core.
#include <cstdio>
#include <cstring>
#include <exception>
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

// The edge of every command: whatever a command did not catch ends it with a
// message and a failure status instead of an abort.
int RunGuarded(const CliCommand& command, const std::vector<std::string>& args) {
    try {
        return command.run(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kelvaractl %s: %s\n", command.name, e.what());
    } catch (...) {
        std::fprintf(stderr, "kelvaractl %s: unexpected failure\n", command.name);
    }
    return 1;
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
                return RunGuarded(c, rest);
            }
        }
    }
    std::fprintf(stderr, "kelvaractl: unknown command\n");
    PrintUsage(stderr);
    return 2;
}

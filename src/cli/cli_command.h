#pragma once
// Commands of kelvaractl register themselves here, one file per command group,
// so adding a command touches no shared file.

#include <string>
#include <vector>

struct CliCommand {
    const char* name;
    const char* usage;  // one or more lines shown by `kelvaractl --help`
    // Arguments after the command word (options may stand anywhere).
    // Returns the exit status: 0 success, 1 failure of the drive or a file, 2 usage.
    int (*run)(const std::vector<std::string>& args);
};

std::vector<CliCommand>& CliCommands();

struct CliCommandRegistration {
    explicit CliCommandRegistration(CliCommand command) { CliCommands().push_back(command); }
};

#pragma once
// Runs kelvaractl as a separate process and collects what it said.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

struct CliRun {
    int status = -1;  // exit status; -1 when it did not exit normally
    std::string out;
    std::string err;
};

CliRun RunKelvaractl(const std::vector<std::string>& args);

// A kelvaractl left running, its stdout and stderr going to files in a
// directory, stdin from /dev/null: for tests that signal it while it works.
struct CliChild {
    pid_t pid = -1;
    std::filesystem::path out;
    std::filesystem::path err;
};
CliChild StartKelvaractl(const std::vector<std::string>& args, const std::filesystem::path& dir);
// Waits for it to exit (killing it after `limit`, status -1 then) and reads
// what it said.
CliRun FinishKelvaractl(const CliChild& child,
                        std::chrono::seconds limit = std::chrono::seconds(60));

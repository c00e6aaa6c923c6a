#pragma once
// Runs kelvaractl as a separate process and collects what it said.

#include <string>
#include <vector>

struct CliRun {
    int status = -1;  // exit status; -1 when it did not exit normally
    std::string out;
    std::string err;
};

CliRun RunKelvaractl(const std::vector<std::string>& args);

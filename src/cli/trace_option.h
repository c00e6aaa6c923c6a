#pragma once
// kelvaractl --trace FILE: every frame on the line as a CSV row, written as it
// happens; "-" writes to stderr.

#include <string>
#include <vector>

// Takes `--trace FILE` out of `args` wherever it stands and starts the trace.
// False (with `error` set) when the option has no value or the file cannot
// be opened.
bool TakeTraceOption(std::vector<std::string>& args, std::string& error);
// Ends the trace: the file is complete and closed.
void EndTrace();

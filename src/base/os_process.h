#pragma once
// What the running program knows of itself, which the systems tell differently.

#include <filesystem>

// The program's own file; empty when the system does not say.
std::filesystem::path ExecutablePath();

// Whether standard input / standard error is a terminal (not a file or pipe).
bool StdinIsTerminal();
bool StderrIsTerminal();

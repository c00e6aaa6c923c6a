#pragma once
// What the running program knows of itself, which the systems tell differently.

#include <filesystem>

// The program's own file; empty when the system does not say.
std::filesystem::path ExecutablePath();
// The folder where the system keeps the user's application data: %APPDATA%
// on Windows; $XDG_DATA_HOME, else ~/.local/share, elsewhere. Empty when the
// system names none.
std::filesystem::path UserDataFolder();

// Whether standard input / standard error is a terminal (not a file or pipe).
bool StdinIsTerminal();
bool StderrIsTerminal();

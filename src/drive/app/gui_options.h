#pragma once
// Command-line options of the GUI program.

#include <optional>
#include <string>
#include <utility>
#include <vector>

struct GuiOptions {
    bool demo = false;                               // --demo
    std::vector<std::pair<int, std::string>> ports;  // --port-map (or --port) COMn=PATH
    std::string exeDir;                              // --exe-dir DIR
    std::string screenshot;                          // --screenshot FILE
    std::string tourDir;                             // --tour DIR (with --demo)
    int screenshotTab = 0;                           // --tab N (0..6)
    bool connect = false;                            // --connect
    bool exitWhenShown = false;                      // --exit-when-shown
    bool help = false;                               // --help
    bool version = false;                            // --version
};

// Parses the arguments after the program name. Unknown options and bad
// values give nullopt and a message in `error`.
std::optional<GuiOptions> ParseGuiOptions(const std::vector<std::string>& args, std::string& error);

extern const char* const kGuiUsage;

class CKelvaraApp;
// The demo starts at 115200 bit/s when no selection was saved yet, so a
// recording works at once; a saved selection is kept. Call after StartUp.
void ChooseDemoSelections(CKelvaraApp& app);

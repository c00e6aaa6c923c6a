#pragma once
// Options every kelvaractl command that talks to the drive understands:
//   --device PATH | --port COMn   the serial line (COMn through the port table)
//   --baud N                      4800..115200, default 115200
//   --station N                   default 1
//   --cfg FILE                    the configuration file, for commands that need it
//   --timeout MS                  time-out for the first reply byte, default 100
//   --port-map COMn=PATH          points a port name at a device (repeatable)
//   --stats                       the line's health figures on stderr at exit
//   --journal FILE                the change journal, instead of the user's shared one
// Each may stand anywhere among the arguments, as "--opt VALUE" or "--opt=VALUE".

#include <filesystem>
#include <string>
#include <vector>

#include "link/modbus_link.h"

struct LinkOptions {
    std::string device;  // the device path the line opens
    int baud = 115200;
    int station = 1;
    std::string cfg;
    int responseTimeoutMs = 100;  // the program's own value; slow lines may need more
    std::string journal;
};

// Takes the link options out of `args`; the other arguments stay in `args` in
// their order. False (with `error` set) on a malformed or missing option.
bool ParseLinkOptions(std::vector<std::string>& args, LinkOptions& options, std::string& error);

// Takes "--name VALUE" or "--name=VALUE" out of `args`: 0 when absent, 1 when
// taken (its value in `value`), -1 when the value is missing.
int TakeOption(std::vector<std::string>& args, const std::string& name, std::string& value);

// Takes "--name VALUE" out of `args` when present; false (with `error`) when
// its value is missing or not an integer in [min, max].
bool TakeIntOption(std::vector<std::string>& args, const std::string& name, long long min,
                   long long max, long long& value, std::string& error);

// A decimal integer in [min, max], nothing else.
bool ParseInteger(const std::string& text, long long min, long long max, long long& value);

// A list like "3,5,10-20" of integers in [min, max]: every number once, in
// the order given. False when malformed or empty.
bool ParseNumberList(const std::string& text, long long min, long long max, std::vector<int>& out);

// True when an argument left over looks like an option nobody took.
bool HasUnknownOption(const std::vector<std::string>& args, std::string& error);

// Why an open failed, in words for the user.
const char* LinkOpenErrorText(LinkOpenError error);

class CKelvaraApp;
class CReadCfgFile;

// What a command takes from the configuration; a file without it is refused.
enum ConfigNeed : unsigned {
    kNeedsNothing = 0,
    kNeedsParameters = 1u << 0,  // at least one parameter row
    kNeedsStates = 1u << 1,      // the state values to read
    kNeedsCam = 1u << 2,         // the cam block's address
    kNeedsRecordable = 1u << 3,  // the recordable variables
};

// The configuration of --cfg, or without it the one the program itself would use.
std::filesystem::path ConfigPath(const LinkOptions& options);
// Reads the configuration file into `cfg`; false after saying on stderr why it
// cannot be used (no regular file, or it lacks what `needs` names). Callers
// exit with the usage status then: the command was pointed at a wrong file.
bool LoadConfig(const std::filesystem::path& path, unsigned needs, const char* command,
                CReadCfgFile& cfg);
// The same for --cfg (or the default), into the application.
bool LoadAppConfig(const LinkOptions& options, const char* command, CKelvaraApp& app,
                   unsigned needs);

// Points the application's journal at --journal (or the user's journal, which
// the window shares) for the writes of `action`, with the station of the options. A
// journal that cannot be written is said once on stderr; the writes go on.
// Parameter numbers and names come from the configuration: when the command
// did not load one, --cfg (or the one beside the program) is read if it can be,
// silently.
void StartCliJournal(const LinkOptions& options, CKelvaraApp& app, const std::string& action);
// The journal of --journal, or the one beside the program: where the writing
// commands record and where the alarm history lies beside.
std::filesystem::path CliJournalPath(const LinkOptions& options);

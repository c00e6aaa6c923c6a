#pragma once
// The change journal: one JSON object per line for every value the program
// writes to a drive, so whoever comes to the machine later can tell what was
// changed, when, from what to what and by which action.
//
// Each entry goes to the file in a single write() on a descriptor opened with
// O_APPEND: a crash or a kill leaves whole lines behind, never half of one.
// When the file would grow past its limit it is renamed to "<name>.1" (the
// older ".1" goes), so the newest entries up to the limit always survive.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CKelvaraApp;

inline constexpr char kJournalFileName[] = "journal.jsonl";
inline constexpr std::uintmax_t kJournalMaxBytes = 10u * 1024u * 1024u;

struct JournalEntry {
    std::string time;  // local time with its offset, ISO 8601
    int station = 0;
    std::string drive;  // model and software version ("model 1204 version 105"), empty when unknown
    int reg = 0;
    std::string paramNumber;  // empty when the register is no parameter
    std::string paramName;
    std::optional<int> oldValue;  // the last value read; none: "unknown"
    int newValue = 0;
    bool accepted = false;
    std::optional<int> readBack;  // only where the write path reads back
    std::string action;           // page and command, or the command line's command
};

// Now, as "2026-12-14T14:06:26+01:00".
std::string JournalTimeNow();
// Seconds since the epoch of a time written by JournalTimeNow, or of a
// "YYYY-MM-DD", "YYYY-MM-DDTHH:MM[:SS]" (local time) with an optional "Z" or
// "+hh:mm" offset. Nothing for any other text.
std::optional<long long> ParseJournalTime(const std::string& text);

std::string JournalLine(const JournalEntry& entry);  // without the newline
std::optional<JournalEntry> ParseJournalLine(const std::string& line);

class ChangeJournal {
public:
    explicit ChangeJournal(std::filesystem::path path, std::uintmax_t maxBytes = kJournalMaxBytes);

    // False when the entry could not be written. The drive write goes ahead
    // regardless; the first failure of the run is handed to `onFirstFailure`
    // (with the reason) so it is said once and not at every register. Safe
    // from any thread: the link's thread appends while the window may too.
    // `onFirstFailure` is called on the appending thread, without the lock,
    // and is set before the first append.
    bool Append(const JournalEntry& entry);
    std::function<void(const std::string&)> onFirstFailure;
    // Told every entry appended (written or not), on the appending thread,
    // without the lock; set before the first append. Lets a command tell its
    // own writes from those of other programs sharing the file.
    std::function<void(const JournalEntry&)> onAppend;

    const std::filesystem::path& Path() const { return path_; }

private:
    // The reason to hand on when it is the run's first failure, else empty.
    std::string FirstFailure(const std::string& reason);
    bool AppendLocked(const std::string& line, std::string& failure);

    std::filesystem::path path_;
    std::uintmax_t maxBytes_;
    // Serialises the appends and the rotation, so two threads never rotate
    // the file twice or interleave their lines.
    std::mutex mutex_;
    bool failureSaid_ = false;
};

struct JournalRead {
    std::vector<JournalEntry> entries;  // oldest first
    int malformedLines = 0;
};
// The rotated file and then the current one.
JournalRead ReadJournal(const std::filesystem::path& path);

// The journal beside the settings file.
std::filesystem::path DefaultJournalPath(const std::filesystem::path& settingsDir);

// The entry for writing `word` to `reg` now: station, parameter number and
// name from the configuration, the old value from the parameter image when it
// was read, the action from app.journalAction. A parameter value is signed.
// Made before the write, so a read-back that refreshes the image afterwards
// does not pass for the old value.
JournalEntry JournalEntryFor(const CKelvaraApp& app, int reg, int word);
// Appends to app.journal when there is one; `readBack` as a word.
void AppendJournal(CKelvaraApp& app, JournalEntry entry, bool accepted,
                   std::optional<int> readBack = std::nullopt);
// Both at once, for the write paths that do not read back on their own.
void JournalRegisterWrite(CKelvaraApp& app, int reg, int word, bool accepted,
                          std::optional<int> readBack = std::nullopt);

// Sets app.journalAction for a scope and puts back the one before.
class JournalActionScope {
public:
    JournalActionScope(CKelvaraApp& app, std::string action);
    ~JournalActionScope();
    JournalActionScope(const JournalActionScope&) = delete;
    JournalActionScope& operator=(const JournalActionScope&) = delete;

private:
    CKelvaraApp& app_;
    std::string previous_;
};

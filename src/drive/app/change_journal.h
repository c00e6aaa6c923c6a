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
struct LinkPort;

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

// The journal beside the settings file: where programs before the shared
// journal kept it.
std::filesystem::path DefaultJournalPath(const std::filesystem::path& settingsDir);

// The change journal the window and kelvaractl share, one per user: in the
// user's data folder ("Kelvara" in %APPDATA% on Windows, "kelvara" in
// ~/.local/share elsewhere); beside the settings file in `fallbackDir` when
// the system names no such folder. Other files that belong beside the journal
// (an alarm history) take its folder.
std::filesystem::path UserJournalPath(const std::filesystem::path& fallbackDir);

// The journal a program opens: `chosen` when given (--journal), else the
// user's. A journal an older version left beside the program (in `oldDir`)
// is moved into the user's once: its lines are appended to the user's
// journal (rotated part first) and the old files removed. `notice` then says
// so, for the program to show; it is also said when the move failed.
std::filesystem::path OpenJournalPath(const std::filesystem::path& chosen,
                                      const std::filesystem::path& oldDir, std::string& notice);

// Which registers get their old value read from the drive before a write.
enum class OldValueRead {
    ImageRegisters,  // parameter registers (0..499) whose image is not fresh
    AnyRegister,     // besides, any other register (the command line's `write`)
};

// The drive as the journal's entries name it: its identity when read, else
// what the parameter image holds of it.
std::string JournalDriveName(const CKelvaraApp& app);
// The entry for writing `word` to `reg`, made just before the write: station,
// parameter number and name from the configuration, the action from
// app.journalAction; a parameter's words read as its row says. The old value
// is what the drive holds: the image's word when it was read from the drive
// after the program last wrote that register, else (with a journal) the
// register read on `port` (none: app.modbusCtx) in one request; "unknown"
// when that read fails. The image then counts the register as written.
JournalEntry JournalEntryFor(CKelvaraApp& app, int reg, int word, LinkPort* port = nullptr,
                             OldValueRead how = OldValueRead::ImageRegisters);
// Appends to app.journal when there is one; `readBack` as a word.
void AppendJournal(CKelvaraApp& app, JournalEntry entry, bool accepted,
                   std::optional<int> readBack = std::nullopt);
// Both at once, after a write that did not make its entry before: the old
// value then only from a fresh image, never read (the drive holds the new one).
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

/*
 * Keeps a journal of register writes as one JSON object per line, and reads it back. A write
 * becomes a JournalEntry built from the application's state, with the old value taken from the
 * parameter image or the link; AppendJournal adds the outcome, and ChangeJournal appends the line
 * under a mutex, moving a full file aside to ".1". JournalEntryFor and AppendJournal form a pair
 * around a write, while JournalRegisterWrite does both steps once the outcome is known.
 * ReadJournal parses both files, and OpenJournalPath decides where the journal lives and moves an
 * older one there.
 */
#include "drive/app/change_journal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "base/os_file.h"
#include "base/os_process.h"
#include "base/os_time.h"
#include "base/register_map.h"
#include "base/text_util.h"
#include "drive/app/drive_identity.h"
#include "drive/app/kelvara_app.h"
#include "drive/params/param_rules.h"
#include "link/modbus_link.h"

using nlohmann::json;

std::string JournalTimeNow() {
    const std::time_t now = std::time(nullptr);
    long offset = 0;
    const std::tm local = LocalCalendarTime(now, &offset);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
    // The sign is taken off first and printed on its own, so that hours and minutes are both
    // positive: an offset of -12600 seconds gives 210 minutes and "-03:30".
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    char zone[32];
    std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60,
                  minutes % 60);
    return std::string(stamp) + zone;
}

// Accepts a date alone or with hours and minutes, optional seconds and an optional zone, and
// returns seconds since the epoch. Without a zone the time counts as local, and a date alone means
// its midnight. `pos` moves past each part that was recognised, so whatever is left must be the
// zone.
std::optional<long long> ParseJournalTime(const std::string& text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    int used = 0;
    // %n gives the number of characters consumed, which enforces the full width: "2024-5-1"
    // matches three numbers but uses 8 characters and is refused.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &used) != 3 || used != 10) {
        return std::nullopt;
    }
    std::size_t pos = 10;
    if (pos < text.size() && (text[pos] == 'T' || text[pos] == ' ')) {
        int n = 0;
        if (std::sscanf(text.c_str() + pos + 1, "%2d:%2d%n", &h, &mi, &n) != 2 || n != 5) {
            return std::nullopt;
        }
        pos += 6;
        if (pos < text.size() && text[pos] == ':') {
            if (std::sscanf(text.c_str() + pos + 1, "%2d%n", &s, &n) != 1 || n != 2) {
                return std::nullopt;
            }
            pos += 3;
        }
    }
    // Second 60 is let through for leap seconds.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60 || h < 0 || mi < 0 ||
        s < 0) {
        return std::nullopt;
    }
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    const std::string zone = text.substr(pos);
    if (zone.empty()) {
        // -1 lets mktime work out whether daylight saving time applied on that date.
        t.tm_isdst = -1;
        return static_cast<long long>(std::mktime(&t));
    }
    long long offset = 0;
    if (zone != "Z") {
        int zh = 0, zm = 0, n = 0;
        // The two accepted spellings are "+02:00" and "+0200", told apart by length; the sign is
        // checked below.
        const bool colon = zone.size() == 6 &&
                           std::sscanf(zone.c_str() + 1, "%2d:%2d%n", &zh, &zm, &n) == 2 && n == 5;
        const bool plain = zone.size() == 5 &&
                           std::sscanf(zone.c_str() + 1, "%2d%2d%n", &zh, &zm, &n) == 2 && n == 4;
        if ((zone[0] != '+' && zone[0] != '-') || !(colon || plain) || zh > 23 || zm > 59 ||
            zh < 0 || zm < 0) {
            return std::nullopt;
        }
        offset = (zh * 60LL + zm) * 60LL * (zone[0] == '-' ? -1 : 1);
    }
    // The fields were read as if they were UTC, so the offset is taken off again: 10:00 at +02:00
    // is 08:00 UTC.
    return static_cast<long long>(TimeFromUtcCalendar(t)) - offset;
}

// Empty texts and a missing read-back become null, while a missing old value becomes the word
// "unknown". ParseJournalLine turns each of these back into an empty text or no value, because the
// type does not match. The object is dumped without indentation, as the reader takes one line for
// one entry.
std::string JournalLine(const JournalEntry& e) {
    json j = json::object();
    j["time"] = e.time;
    j["station"] = e.station;
    j["drive"] = e.drive.empty() ? json(nullptr) : json(e.drive);
    j["register"] = e.reg;
    j["parameter"] = e.paramNumber.empty() ? json(nullptr) : json(e.paramNumber);
    j["name"] = e.paramName.empty() ? json(nullptr) : json(e.paramName);
    j["old"] = e.oldValue ? json(*e.oldValue) : json("unknown");
    j["new"] = e.newValue;
    j["accepted"] = e.accepted;
    j["readback"] = e.readBack ? json(*e.readBack) : json(nullptr);
    j["action"] = e.action;
    // Text that is no valid UTF-8 (a damaged configuration) is replaced rather
    // than losing the entry.
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

namespace {

// A missing key and a value of another type are treated alike, so optional fields cannot make a
// line fail.
std::string TextOrEmpty(const json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<int> IntOrNone(const json& j, const char* key) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) {
        return std::nullopt;
    }
    return it->get<int>();
}

}  // namespace

// Time, station, register, new value and the accepted flag are required; without any of them the
// line is refused. The other fields are optional and stay empty. Parsing runs with exceptions
// switched off, so damaged text ends in a discarded value.
std::optional<JournalEntry> ParseJournalLine(const std::string& line) {
    const json j = json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        return std::nullopt;
    }
    const auto station = IntOrNone(j, "station");
    const auto reg = IntOrNone(j, "register");
    const auto value = IntOrNone(j, "new");
    const auto accepted = j.find("accepted");
    if (!station || !reg || !value || accepted == j.end() || !accepted->is_boolean() ||
        !ParseJournalTime(TextOrEmpty(j, "time"))) {
        return std::nullopt;
    }
    JournalEntry e;
    e.time = TextOrEmpty(j, "time");
    e.station = *station;
    e.drive = TextOrEmpty(j, "drive");
    e.reg = *reg;
    e.paramNumber = TextOrEmpty(j, "parameter");
    e.paramName = TextOrEmpty(j, "name");
    e.oldValue = IntOrNone(j, "old");
    e.newValue = *value;
    e.accepted = accepted->get<bool>();
    e.readBack = IntOrNone(j, "readback");
    e.action = TextOrEmpty(j, "action");
    return e;
}

ChangeJournal::ChangeJournal(std::filesystem::path path, std::uintmax_t maxBytes)
    : path_(std::move(path)), maxBytes_(maxBytes) {}

// Passes on the first reason and returns an empty string from then on, so a full disk is not
// announced at every entry. It changes failureSaid_ without locking, so the caller must hold the
// mutex, as Append does for AppendLocked.
std::string ChangeJournal::FirstFailure(const std::string& reason) {
    if (failureSaid_) {
        return {};
    }
    failureSaid_ = true;
    return reason;
}

bool ChangeJournal::Append(const JournalEntry& entry) {
    const std::string line = JournalLine(entry) + "\n";
    std::string failure;
    bool written = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        written = AppendLocked(line, failure);
    }
    // Outside the lock: whatever the callback does, it cannot hold up the
    // next append.
    if (!failure.empty() && onFirstFailure) {
        onFirstFailure(failure);
    }
    // Called for failed writes too: listeners learn of the change even when the file did not take
    // it.
    if (onAppend) {
        onAppend(entry);
    }
    return written;
}

// Expects mutex_ to be held. The file is opened and closed for each line, so no handle stays open
// between entries and the rename below works on a closed file.
bool ChangeJournal::AppendLocked(const std::string& line, std::string& failure) {
    const auto open = [this] { return osfile::OpenForAppend(path_); };
    int fd = open();
    if (fd < 0) {
        failure = FirstFailure(path_.string() + ": " + std::strerror(errno));
        return false;
    }
    const long long size = osfile::Size(fd);
    // The size test comes before the line is written. With a limit of 1000, a file of 950 bytes
    // and a line of 60 is rotated, while a line of 50 still fits. An empty file is not rotated, so
    // a line longer than the limit is written anyway.
    if (size > 0 && static_cast<std::uintmax_t>(size) + line.size() > maxBytes_) {
        osfile::Close(fd);
        std::filesystem::path older = path_;
        older += ".1";
        std::error_code ec;
        // Replaces an earlier ".1", so one older file is kept at most. An error is not acted on:
        // if the file is still in place, the line goes to its end, beyond the limit.
        std::filesystem::rename(path_, older, ec);
        // Another program may have rotated it in between: the open below then
        // finds its new file, which is as good.
        fd = open();
        if (fd < 0) {
            failure = FirstFailure(path_.string() + ": " + std::strerror(errno));
            return false;
        }
    }
    const bool written = osfile::WriteAll(fd, line.data(), line.size());
    // Saved at once, since closing the file may change errno before the message is built.
    const int writeErrno = errno;
    osfile::Close(fd);
    if (!written) {
        failure = FirstFailure(path_.string() + ": " + std::strerror(writeErrno));
        return false;
    }
    return true;
}

JournalRead ReadJournal(const std::filesystem::path& path) {
    JournalRead result;
    std::filesystem::path older = path;
    older += ".1";
    // The rotated file first, so that entries come out in the order they were written. A file that
    // does not exist yields no lines and is not an error.
    for (const auto& file : {older, path}) {
        std::ifstream in(file, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty()) {
                continue;
            }
            if (auto e = ParseJournalLine(line)) {
                result.entries.push_back(std::move(*e));
            } else {
                ++result.malformedLines;
            }
        }
    }
    return result;
}

std::filesystem::path DefaultJournalPath(const std::filesystem::path& settingsDir) {
    return settingsDir / kJournalFileName;
}

// Falls back to the journal in fallbackDir when the system names no data folder for the user.
// OpenJournalPath relies on this: both paths are then equal and nothing is moved.
std::filesystem::path UserJournalPath(const std::filesystem::path& fallbackDir) {
    const std::filesystem::path data = UserDataFolder();
    if (data.empty()) {
        return DefaultJournalPath(fallbackDir);
    }
#ifdef _WIN32
    return data / "Kelvara" / kJournalFileName;
#else
    return data / "kelvara" / kJournalFileName;
#endif
}

namespace {

// Appends the whole of `from` to `to` in one write of whole lines; false
// (with `error`) when it could not be read or written.
bool AppendFileTo(const std::filesystem::path& from, const std::filesystem::path& to,
                  std::string& error) {
    std::ifstream in(from, std::ios::binary);
    if (!in) {
        error = from.string() + ": cannot be read";
        return false;
    }
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (text.empty()) {
        return true;
    }
    if (text.back() != '\n') {
        text += '\n';  // a line cut short by a crash still ends where it ends
    }
    const int fd = osfile::OpenForAppend(to);
    if (fd < 0) {
        error = to.string() + ": " + std::strerror(errno);
        return false;
    }
    const bool written = osfile::WriteAll(fd, text.data(), text.size());
    const int writeErrno = errno;
    osfile::Close(fd);
    if (!written) {
        error = to.string() + ": " + std::strerror(writeErrno);
    }
    return written;
}

}  // namespace

// A chosen path is used as it is, without moving anything. Otherwise the user's journal is
// returned in every case, and a journal found in oldDir is first appended to it. `notice` stays
// empty unless a file was moved or the move failed.
std::filesystem::path OpenJournalPath(const std::filesystem::path& chosen,
                                      const std::filesystem::path& oldDir, std::string& notice) {
    notice.clear();
    if (!chosen.empty()) {
        return chosen;
    }
    const std::filesystem::path user = UserJournalPath(oldDir);
    const std::filesystem::path old = DefaultJournalPath(oldDir);
    std::error_code ec;
    // A new user has no folder yet; a failure here shows at the first entry.
    std::filesystem::create_directories(user.parent_path(), ec);
    // The second comparison catches one file reached by two different paths, for example through a
    // link. Without it the journal would be appended to itself.
    if (user == old || !std::filesystem::exists(old, ec) ||
        std::filesystem::equivalent(old, user, ec)) {
        return user;
    }
    std::filesystem::path olderPart = old;
    olderPart += ".1";
    std::string error;
    // Older lines go first, which keeps the joined journal in order of time within the moved part.
    for (const auto& part : {olderPart, old}) {
        // Renamed first: of two programs starting at once, one takes each
        // file, so no line is appended twice.
        std::filesystem::path taken = part;
        taken += ".moving";
        std::filesystem::rename(part, taken, ec);
        if (ec) {
            continue;  // gone (never there, or another program took it)
        }
        if (!AppendFileTo(taken, user, error)) {
            // Gives the file its own name back, so that the next start finds it and can try again.
            std::filesystem::rename(taken, part, ec);
            notice = "the change journal beside the program (" + old.string() +
                     ") could not be moved into " + user.string() + ": " + error +
                     "; it stays where it is";
            return user;
        }
        // Only once its lines are in the user's journal does the file go.
        std::filesystem::remove(taken, ec);
        notice = "the change journal beside the program (" + old.string() + ") was moved into " +
                 user.string();
    }
    return user;
}

namespace {

// Register numbers are split into group and row by the stride: with a stride of 100, register 205
// is row 5 of group 2. The tests on reg and group come before paramCount is indexed, so a number
// out of range is not used as an index.
bool IsParameter(const CKelvaraApp& app, int reg) {
    const int group = reg / regmap::kParamGroupStride;
    const int row = reg % regmap::kParamGroupStride;
    return reg >= 0 && group < regmap::kParamGroupCount &&
           row < app.paramCount[static_cast<std::size_t>(group)];
}

// A parameter register's word as the number its row reads it as.
int ParameterNumber(const CKelvaraApp& app, int reg, int word) {
    return ParameterValue(app.cfg, reg / regmap::kParamGroupStride, reg % regmap::kParamGroupStride,
                          static_cast<std::uint16_t>(word & 0xFFFF));
}

// The drive's model and software version as the image holds them once they
// were read, as "model 1204 version 105"; empty before.
std::string IdentityFromImage(const CKelvaraApp& app) {
    const DriveIdentityParameters id = FindDriveIdentity(app.cfg);
    std::string text;
    for (const auto& [p, label] :
         {std::pair{&id.model, "model"}, std::pair{&id.version, "version"}}) {
        const auto at = static_cast<std::size_t>(p->address);
        // A negative address means that the configuration has no such parameter; it is tested
        // before the cast value is used. A value the drive has not supplied is left out, so the
        // text may hold just one of the two parts.
        if (p->address >= 0 && app.paramImage.FromDrive(at)) {
            text += (text.empty() ? "" : " ") + std::string(label) + " " +
                    std::to_string(ParameterNumber(app, p->address, app.paramImage[at]));
        }
    }
    return text;
}

}  // namespace

namespace {

// The entry without its old value.
JournalEntry EntryWithoutOld(const CKelvaraApp& app, int reg, int word) {
    JournalEntry e;
    e.time = JournalTimeNow();
    e.station = app.station;
    e.drive = JournalDriveName(app);
    e.reg = reg;
    // The raw word as an unsigned number, so -1 is recorded as 65535. For a parameter this is
    // replaced below by the number its row gives.
    e.newValue = word & 0xFFFF;
    e.action = app.journalAction;
    if (IsParameter(app, reg)) {
        const int group = reg / regmap::kParamGroupStride;
        const int row = reg % regmap::kParamGroupStride;
        e.paramNumber = U16ToUtf8(app.cfg.GetParameterField(group, row, kParamNumber));
        e.paramName = U16ToUtf8(app.cfg.GetParameterField(group, row, kParamName));
        e.newValue = ParameterNumber(app, reg, word);
    }
    return e;
}

// A word as the entry shows it: a parameter's as its row reads it.
int EntryValue(const CKelvaraApp& app, int reg, int word) {
    return IsParameter(app, reg) ? ParameterNumber(app, reg, word) : (word & 0xFFFF);
}

// Must hold before a register is used as an index into paramImage: a negative one would become a
// huge index after the cast.
bool InImage(int reg) {
    return reg >= 0 && static_cast<std::size_t>(reg) < ParamImage::kSize;
}

}  // namespace

// The identity already held by the application wins; the image is the substitute while that is
// empty.
std::string JournalDriveName(const CKelvaraApp& app) {
    return app.driveIdentity.empty() ? IdentityFromImage(app) : app.driveIdentity;
}

// To be called before the register is written, as it may ask the drive for the value about to be
// replaced. A fresh image value is used without any traffic. Otherwise the drive is read, provided
// there is a journal and the register lies in the image or the caller asked for AnyRegister. If
// the read fails, the old value stays unset and the entry says "unknown".
JournalEntry JournalEntryFor(CKelvaraApp& app, int reg, int word, LinkPort* port,
                             OldValueRead how) {
    JournalEntry e = EntryWithoutOld(app, reg, word);
    const auto at = static_cast<std::size_t>(reg);
    if (InImage(reg) && app.paramImage.Fresh(at)) {
        e.oldValue = EntryValue(app, reg, app.paramImage[at]);
    } else if (app.journal != nullptr && (InImage(reg) || how == OldValueRead::AnyRegister)) {
        LinkPort* line = port != nullptr ? port : app.modbusCtx;
        std::uint16_t held = 0;
        int code = 0;
        // Modbus register addresses have 16 bits, so anything outside 0 to 0xFFFF is not sent.
        if (line != nullptr && reg >= 0 && reg <= 0xFFFF &&
            ReadRegistersEx(line, reg, 1, &held, code) == 1) {
            e.oldValue = EntryValue(app, reg, held);
            if (InImage(reg)) {
                app.paramImage.Set(at, static_cast<std::int16_t>(held));
            }
        }
    }
    // Comes after the old value was taken from the image, and happens without a journal too,
    // because the image has to know of the write either way.
    if (InImage(reg)) {
        app.paramImage.MarkWritten(at);
    }
    return e;
}

// The second half of JournalEntryFor: fills in what is known after the write. The read-back word
// goes through the same conversion as the new value, so the two can be compared in the journal.
void AppendJournal(CKelvaraApp& app, JournalEntry entry, bool accepted,
                   std::optional<int> readBack) {
    if (app.journal == nullptr) {
        return;
    }
    entry.accepted = accepted;
    if (readBack) {
        entry.readBack = IsParameter(app, entry.reg) ? ParameterNumber(app, entry.reg, *readBack)
                                                     : (*readBack & 0xFFFF);
    }
    app.journal->Append(entry);
}

// For a write that has already happened. The old value can come from a fresh image entry but is
// not read over the link, since the drive would by now answer with the value after the write.
void JournalRegisterWrite(CKelvaraApp& app, int reg, int word, bool accepted,
                          std::optional<int> readBack) {
    JournalEntry e = EntryWithoutOld(app, reg, word);
    const auto at = static_cast<std::size_t>(reg);
    if (InImage(reg)) {
        if (app.paramImage.Fresh(at)) {
            e.oldValue = EntryValue(app, reg, app.paramImage[at]);
        }
        app.paramImage.MarkWritten(at);
    }
    AppendJournal(app, std::move(e), accepted, readBack);
}

// Sets the action text that entries carry while the scope lives, and keeps the previous one.
// Nested scopes therefore work like a stack: after an inner "reset" ends, entries say "import"
// again if that was the outer action. The application object must outlive the scope.
JournalActionScope::JournalActionScope(CKelvaraApp& app, std::string action)
    : app_(app), previous_(std::exchange(app.journalAction, std::move(action))) {}

JournalActionScope::~JournalActionScope() {
    app_.journalAction = std::move(previous_);
}

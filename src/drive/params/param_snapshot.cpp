/*
 * Saves the parameter image under time-stamped names and limits how many such files each station
 * keeps. The file name is the only record of time and station: one function builds it, another
 * recognises it, and sorting and pruning rely on its fixed positions, so its layout has to change
 * in all of them together. Taking a snapshot reads all groups first and then goes through the same
 * saving step that callers with a fresh image use directly.
 */
#include "drive/params/param_snapshot.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>

#include "base/os_time.h"
#include "base/text_util.h"
#include "drive/params/param_commands.h"

namespace {

constexpr char kPrefix[] = "snapshot-";
constexpr char kExtension[] = ".dat";
// "snapshot-" and "YYYYMMDD-HHMMSS-mmm": what follows names the station.
constexpr std::size_t kTimedPrefixLength = sizeof(kPrefix) - 1 + 19;

bool Digits(const std::string& s, std::size_t from, std::size_t count) {
    // Tested before any character is read, so a short name is refused instead of indexed past its
    // end.
    if (s.size() < from + count) {
        return false;
    }
    for (std::size_t i = from; i < from + count; ++i) {
        if (s[i] < '0' || s[i] > '9') {
            return false;
        }
    }
    return true;
}

// "snapshot-YYYYMMDD-HHMMSS-mmm[-stNN].dat": the time as shown, or empty.
std::string TimeOfName(const std::string& name) {
    const std::size_t p = sizeof(kPrefix) - 1;
    // With p = 9 the shortest accepted name has 9 + 19 + 4 = 32 characters. The length is tested
    // before the fixed positions are read, and whatever stands between the milliseconds and the
    // extension is accepted as it is.
    if (name.rfind(kPrefix, 0) != 0 || name.size() < p + 19 + 4 ||
        name.compare(name.size() - 4, 4, kExtension) != 0 || !Digits(name, p, 8) ||
        name[p + 8] != '-' || !Digits(name, p + 9, 6) || name[p + 15] != '-' ||
        !Digits(name, p + 16, 3)) {
        return {};
    }
    const std::string d = name.substr(p, 8);
    const std::string t = name.substr(p + 9, 6);
    return d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2) + " " + t.substr(0, 2) +
           ":" + t.substr(2, 2) + ":" + t.substr(4, 2);
}

}  // namespace

std::filesystem::path SnapshotDir(const std::filesystem::path& settingsDir) {
    return settingsDir / kSnapshotFolder;
}

std::string SnapshotFileName(int station) {
    // Seconds and milliseconds both come from this one reading; two readings could straddle a
    // second and put the names out of order.
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    const std::tm local = LocalCalendarTime(t);
    char buf[64];
    // Zero padding gives every field a fixed width, which makes text order equal to time order.
    // tm_year counts from 1900 and tm_mon from 0.
    std::snprintf(buf, sizeof buf, "%s%04d%02d%02d-%02d%02d%02d-%03lld", kPrefix,
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, ms);
    std::string name = buf;
    if (station > 0) {
        char st[16];
        std::snprintf(st, sizeof st, "-st%02d", station);
        name += st;
    }
    return name + kExtension;
}

std::vector<SnapshotInfo> ListSnapshots(const std::filesystem::path& dir) {
    std::vector<SnapshotInfo> out;
    std::error_code ec;
    // The error_code forms keep a missing folder from throwing; it gives an empty list. An error
    // on a single entry does not end the loop, because increment sets `ec` anew before it is
    // tested.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) {
            continue;
        }
        const std::string name = it->path().filename().string();
        std::string time = TimeOfName(name);
        if (!time.empty()) {
            out.push_back({it->path(), std::move(time)});
        }
    }
    // The name starts with the time down to the millisecond, so it orders them.
    std::sort(out.begin(), out.end(), [](const SnapshotInfo& a, const SnapshotInfo& b) {
        return a.path.filename().string() > b.path.filename().string();
    });
    return out;
}

void PruneSnapshots(const std::filesystem::path& dir, int keep) {
    // Counted per station, so a fleet snapshot does not push out the other
    // axes' history.
    std::map<std::string, int> seen;
    for (const SnapshotInfo& s : ListSnapshots(dir)) {
        // The first 28 characters are cut off, leaving "-st03.dat" for station 3 and ".dat" for a
        // file without a station, which form separate counts. Listed names have at least 32
        // characters, so substr stays in range.
        const std::string station = s.path.filename().string().substr(kTimedPrefixLength);
        // The list is newest first, so the first `keep` files of a station stay and the older ones
        // go. A file that cannot be removed is passed over.
        if (++seen[station] > keep) {
            std::error_code ignored;
            std::filesystem::remove(s.path, ignored);
        }
    }
}

bool TakeSnapshot(CKelvaraApp& app, const std::filesystem::path& dir, std::filesystem::path& path,
                  std::u16string& error, int station) {
    if (app.connected == 0) {
        error = u"no link";
        return false;
    }
    // A snapshot with stale words would put back values the drive never had.
    return ReadAllParameterGroups(app, nullptr, &error) &&
           SaveSnapshot(app, dir, path, error, station);
}

bool SaveSnapshot(const CKelvaraApp& app, const std::filesystem::path& dir,
                  std::filesystem::path& path, std::u16string& error, int station) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        error = Utf8ToU16("cannot create " + dir.string() + ": " + ec.message());
        return false;
    }
    // Set before the write, so after a failed write `path` still holds the intended name; the
    // return value tells whether it was saved.
    path = dir / SnapshotFileName(station);
    std::string why;
    if (!WriteParameterFile(path, GroupsFromImage(app.paramImage.Words(), app.paramCount), &why)) {
        error = Utf8ToU16(why);
        return false;
    }
    // Pruning follows a successful write, so a failed one costs no older snapshot, and the new
    // file counts among those kept.
    PruneSnapshots(dir);
    return true;
}

/*
 * Stores alarm changes as JSON lines and gives them back filtered, sorted or as CSV. Note compares
 * a code with the last one of its station, kept in a map that the first call fills from the files,
 * and appends a line only on a change. The file is renamed when a line would push it past its
 * limit, and reading takes the renamed file first, so the events come out in the order of writing.
 * Lines that cannot be parsed are counted and skipped, so one damaged line does not hide the rest.
 */
#include "drive/status/alarm_history.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "base/os_file.h"
#include "base/text_util.h"
#include "drive/app/change_journal.h"

using nlohmann::json;

namespace {

// A drive whose alarm flaps would otherwise grow the file without end; past
// this size it is renamed to "<name>.1" (the older ".1" goes).
constexpr std::uintmax_t kAlarmHistoryMaxBytes = 2u * 1024u * 1024u;

std::filesystem::path Older(const std::filesystem::path& path) {
    std::filesystem::path older = path;
    older += ".1";
    return older;
}

bool AppendLine(const std::filesystem::path& path, const std::string& line) {
    int fd = osfile::OpenForAppend(path);
    if (fd < 0) {
        return false;
    }
    const long long size = osfile::Size(fd);
    // Testing for a positive size first keeps a negative one from turning into a huge unsigned
    // number, and an empty file from being renamed.
    if (size > 0 && static_cast<std::uintmax_t>(size) + line.size() > kAlarmHistoryMaxBytes) {
        osfile::Close(fd);
        std::error_code ec;
        // The open descriptor would follow the renamed file, hence the close before and the new
        // open after. A failed rename is ignored: the line then goes to the old file, which grows
        // past the limit, rather than being lost.
        std::filesystem::rename(path, Older(path), ec);
        fd = osfile::OpenForAppend(path);
        if (fd < 0) {
            return false;
        }
    }
    const bool written = osfile::WriteAll(fd, line.data(), line.size());
    osfile::Close(fd);
    return written;
}

}  // namespace

std::string AlarmLine(const AlarmEvent& e) {
    json j = json::object();
    j["time"] = e.time;
    j["station"] = e.station;
    // An unknown identity is written as null, which ParseAlarmLine reads back as an empty string.
    // The name is treated alike.
    j["drive"] = e.drive.empty() ? json(nullptr) : json(e.drive);
    j["code"] = e.code;
    j["name"] = e.name.empty() ? json(nullptr) : json(e.name);
    // With the replace handler, bytes that are not valid UTF-8 become replacement characters; by
    // default dump would throw on them.
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<AlarmEvent> ParseAlarmLine(const std::string& line) {
    // With exceptions turned off, broken text gives a discarded value, which the next test
    // catches.
    const json j = json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        return std::nullopt;
    }
    const auto text = [&j](const char* key) {
        const auto it = j.find(key);
        return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    const auto station = j.find("station");
    const auto code = j.find("code");
    // Station, code and a readable time are required, since matching and sorting rest on them.
    // Drive and name may be missing.
    if (station == j.end() || !station->is_number_integer() || code == j.end() ||
        !code->is_number_integer() || !ParseJournalTime(text("time"))) {
        return std::nullopt;
    }
    AlarmEvent e;
    e.time = text("time");
    e.station = station->get<int>();
    e.drive = text("drive");
    e.code = code->get<int>();
    e.name = text("name");
    return e;
}

std::filesystem::path AlarmHistoryPath(const std::filesystem::path& journalPath) {
    return journalPath.parent_path() / kAlarmHistoryFileName;
}

AlarmHistoryRead ReadAlarmHistory(const std::filesystem::path& path) {
    AlarmHistoryRead result;
    // A file that does not exist simply yields no lines, so a first run gives an empty history
    // without an error.
    for (const auto& file : {Older(path), path}) {
        std::ifstream in(file, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty()) {
                continue;
            }
            if (auto e = ParseAlarmLine(line)) {
                result.events.push_back(std::move(*e));
            } else {
                ++result.malformedLines;
            }
        }
    }
    return result;
}

AlarmHistory::AlarmHistory(std::filesystem::path path) : path_(std::move(path)) {}

bool AlarmHistory::Note(int station, const std::string& drive, int code, const std::string& name,
                        bool* written) {
    // The lock covers loading, comparing and appending together, so two threads reporting the same
    // new code through this object cannot both write it.
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!loaded_) {
        loaded_ = true;
        for (const AlarmEvent& e : ReadAlarmHistory(path_).events) {
            // Events come oldest first, so the last assignment for a station is its newest code.
            last_[e.station] = e.code;
        }
    }
    // A station never seen before had no alarm as far as the history knows:
    // a drive that answers 0 from the start leaves no line.
    const auto it = last_.find(station);
    const int last = it != last_.end() ? it->second : 0;
    if (last == code) {
        if (written != nullptr) {
            *written = false;
        }
        return false;
    }
    // The code is remembered before the append, so a failed write is not tried again at the next
    // call with the same code; the caller learns of it only through `written`. For a new station
    // the codes 0, 6, 6, 0 give two lines, one for 6 and one for the final 0.
    last_[station] = code;
    AlarmEvent e;
    e.time = JournalTimeNow();
    e.station = station;
    e.drive = drive;
    e.code = code;
    e.name = name;
    const bool ok = AppendLine(path_, AlarmLine(e) + "\n");
    if (written != nullptr) {
        *written = ok;
    }
    return true;
}

std::vector<AlarmEvent> AlarmsNewestFirst(const std::vector<AlarmEvent>& events,
                                          const AlarmFilter& filter) {
    // Holds pointers into `events` to avoid copying while sorting, so `events` must not change
    // until the loop below has copied them out.
    std::vector<std::pair<long long, const AlarmEvent*>> timed;
    for (const AlarmEvent& e : events) {
        // An event whose time cannot be read is dropped even with an empty filter, as it has no
        // place in the order.
        const auto at = ParseJournalTime(e.time);
        if (!at || (filter.station && e.station != *filter.station) ||
            (filter.from && *at < *filter.from)) {
            continue;
        }
        timed.emplace_back(*at, &e);
    }
    // Stable on the time, then reversed: the same second keeps its order of
    // writing, the later first.
    std::stable_sort(timed.begin(), timed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<AlarmEvent> out;
    out.reserve(timed.size());
    // Times 10 (a), 9 and 10 (b) sort to 9, a, b and come out as b, a, 9.
    for (auto it = timed.rbegin(); it != timed.rend(); ++it) {
        out.push_back(*it->second);
    }
    return out;
}

std::string AlarmCsv(const std::vector<AlarmEvent>& events) {
    std::string out = "time,station,drive,code,name\r\n";
    for (const AlarmEvent& e : events) {
        out += CsvField(e.time) + "," + std::to_string(e.station) + "," + CsvField(e.drive) + "," +
               std::to_string(e.code) + "," + CsvField(e.name) + "\r\n";
    }
    return out;
}

#pragma once
// The alarm history: every change of a drive's alarm code that the program
// saw, one JSON object per line in a file beside the change journal, so that
// after a trip one can tell which alarms came and went, and when, also after
// the program was restarted.

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

inline constexpr char kAlarmHistoryFileName[] = "alarms.jsonl";

struct AlarmEvent {
    std::string time;  // as the change journal writes it
    int station = 0;
    std::string drive;  // the drive's identity as the journal has it; empty when unknown
    int code = 0;       // 0: the alarm went
    std::string name;   // the configuration's name of the code; empty when it has none
};

std::string AlarmLine(const AlarmEvent& event);  // without the newline
std::optional<AlarmEvent> ParseAlarmLine(const std::string& line);

// The history's file in the folder of the change journal at `journalPath`.
std::filesystem::path AlarmHistoryPath(const std::filesystem::path& journalPath);

struct AlarmHistoryRead {
    std::vector<AlarmEvent> events;  // oldest first
    int malformedLines = 0;
};
AlarmHistoryRead ReadAlarmHistory(const std::filesystem::path& path);

// Keeps the history: tells a change from a code seen again, and appends the
// changes. The last code of each station is taken from the file at first
// use, so a restart with the alarm still standing adds no second line, and
// its clearing after the restart is still a change. Safe from any thread.
class AlarmHistory {
public:
    explicit AlarmHistory(std::filesystem::path path);

    // Records `code` when it differs from the last one of `station`. True
    // when it was a change; `written` (may be null) says whether the line
    // reached the file.
    bool Note(int station, const std::string& drive, int code, const std::string& name,
              bool* written = nullptr);

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    std::mutex mutex_;
    bool loaded_ = false;
    std::map<int, int> last_;  // station -> code
};

struct AlarmFilter {
    std::optional<int> station;
    std::optional<long long> from;  // seconds since the epoch
};

// The events that match, newest first (the same second: the later written first).
std::vector<AlarmEvent> AlarmsNewestFirst(const std::vector<AlarmEvent>& events,
                                          const AlarmFilter& filter);

// "time,station,drive,code,name" and one line per event in the order given,
// lines ending in CR LF.
std::string AlarmCsv(const std::vector<AlarmEvent>& events);

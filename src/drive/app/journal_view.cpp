/*
 * Prepares journal entries for display and export. MatchingEntries keeps the order it is given and
 * NewestFirst sorts by time, both leaving the choice of entries to JournalEntryMatches.
 * LocalDayStart and LocalDayAfter turn calendar days into epoch seconds, the scale
 * ParseJournalTime uses, so they can serve as filter bounds. JournalCsv puts kJournalColumns over
 * rows made by JournalFields.
 */
#include "drive/app/journal_view.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <set>
#include <utility>

#include "base/os_time.h"
#include "base/text_util.h"

namespace {

std::string Lower(std::string text) {
    for (char& c : text) {
        // A plain char may be negative, which std::tolower does not accept.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool AllDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

std::optional<long long> LocalMidnight(int year, int month, int day) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    // Lets mktime work out whether summer time applies on that day; a fixed 0 would put summer
    // midnights an hour off.
    t.tm_isdst = -1;
    const std::time_t at = std::mktime(&t);
    if (at == static_cast<std::time_t>(-1)) {
        return std::nullopt;
    }
    return static_cast<long long>(at);
}

}  // namespace

bool JournalEntryMatches(const JournalEntry& e, const JournalFilter& filter) {
    if (filter.station && e.station != *filter.station) {
        return false;
    }
    const std::string wanted = Trimmed(filter.parameter);
    if (!wanted.empty()) {
        // The length limit keeps std::stoi within int. Digits are also searched for in number and
        // name, so "12" finds register 12 as well as any parameter number containing 12.
        const bool byRegister =
            AllDigits(wanted) && wanted.size() <= 6 && std::stoi(wanted) == e.reg;
        const std::string lowered = Lower(wanted);
        const bool byNumber = Lower(e.paramNumber).find(lowered) != std::string::npos;
        const bool byName = Lower(e.paramName).find(lowered) != std::string::npos;
        if (!byRegister && !byNumber && !byName) {
            return false;
        }
    }
    if (filter.from || filter.until) {
        const auto at = ParseJournalTime(e.time);
        // `from` is included and `until` is not, so an `until` from LocalDayAfter covers the whole
        // last day. With either bound set, an entry whose time cannot be read is left out.
        if (!at || (filter.from && *at < *filter.from) || (filter.until && *at >= *filter.until)) {
            return false;
        }
    }
    return true;
}

std::vector<JournalEntry> MatchingEntries(const std::vector<JournalEntry>& entries,
                                          const JournalFilter& filter) {
    std::vector<JournalEntry> out;
    for (const JournalEntry& e : entries) {
        if (JournalEntryMatches(e, filter)) {
            out.push_back(e);
        }
    }
    return out;
}

std::vector<JournalEntry> NewestFirst(const std::vector<JournalEntry>& entries,
                                      const JournalFilter& filter) {
    // Each time read once: a full journal holds some 50 000 entries.
    std::vector<std::pair<long long, const JournalEntry*>> timed;
    // Walking backwards and sorting stably puts the later written of two entries with the same
    // second first. With A and B at 10:00:00, then C at 09:59:00 after a clock change, the walk
    // gives C, B, A and the sort B, A, C. Unreadable times count as 0 and end up last.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (JournalEntryMatches(*it, filter)) {
            timed.emplace_back(ParseJournalTime(it->time).value_or(0), &*it);
        }
    }
    // By the time itself, not the file's order: a clock set back, or entries
    // of two time zones, still come in the order they were made.
    std::stable_sort(timed.begin(), timed.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<JournalEntry> out;
    out.reserve(timed.size());
    for (const auto& [at, e] : timed) {
        out.push_back(*e);
    }
    return out;
}

std::vector<int> JournalStations(const std::vector<JournalEntry>& entries) {
    std::set<int> stations;
    for (const JournalEntry& e : entries) {
        stations.insert(e.station);
    }
    return {stations.begin(), stations.end()};
}

std::optional<long long> LocalDayStart(int year, int month, int day) {
    const auto at = LocalMidnight(year, month, day);
    // mktime carries 31 February into March; such a day does not exist.
    std::tm check{};
    if (at) {
        check = LocalCalendarTime(static_cast<std::time_t>(*at));
    }
    // 31 February 2026 comes back as 3 March: tm_mon is 2 where 1 was asked for.
    if (!at || check.tm_year != year - 1900 || check.tm_mon != month - 1 || check.tm_mday != day) {
        return std::nullopt;
    }
    return at;
}

std::optional<long long> LocalDayAfter(int year, int month, int day) {
    if (!LocalDayStart(year, month, day)) {
        return std::nullopt;
    }
    // mktime carries day 32 into the next month, and 31 December into the next year. Adding 86400
    // seconds instead would miss midnight on days of 23 or 25 hours, when the clocks change.
    return LocalMidnight(year, month, day + 1);
}

// Same order and number as the values in JournalFields; JournalCsv matches them by position alone.
const std::vector<std::string> kJournalColumns = {"time",      "station",  "drive", "register",
                                                  "parameter", "name",     "old",   "new",
                                                  "accepted",  "readback", "action"};

std::vector<std::string> JournalFields(const JournalEntry& e) {
    return {e.time,
            std::to_string(e.station),
            e.drive,
            std::to_string(e.reg),
            e.paramNumber,
            e.paramName,
            e.oldValue ? std::to_string(*e.oldValue) : std::string("unknown"),
            std::to_string(e.newValue),
            e.accepted ? "yes" : "no",
            e.readBack ? std::to_string(*e.readBack) : std::string(),
            e.action};
}

std::string JournalCsv(const std::vector<JournalEntry>& entries) {
    std::string out;
    for (std::size_t i = 0; i < kJournalColumns.size(); ++i) {
        // The column names are plain letters and go out as they are; the entries' values, some of
        // them free text, pass through CsvField.
        out += (i == 0 ? "" : ",") + kJournalColumns[i];
    }
    out += "\r\n";
    for (const JournalEntry& e : entries) {
        const std::vector<std::string> fields = JournalFields(e);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            out += (i == 0 ? "" : ",") + CsvField(fields[i]);
        }
        out += "\r\n";
    }
    return out;
}

#pragma once
// The change journal as people read it: the entries one asked for, newest
// first in the window, and the CSV that the window and kelvaractl export.

#include <optional>
#include <string>
#include <vector>

#include "drive/app/change_journal.h"

struct JournalFilter {
    std::optional<int> station;
    // Part of the parameter number or name ("P1-0", "速度", any case), or a
    // register number written out in full.
    std::string parameter;
    // Seconds since the epoch: entries from `from` on, and before `until`.
    std::optional<long long> from;
    std::optional<long long> until;
};

bool JournalEntryMatches(const JournalEntry& entry, const JournalFilter& filter);

// The entries (oldest first, as read) that match, newest first. Entries of
// the same second keep their order of writing, the later first.
std::vector<JournalEntry> NewestFirst(const std::vector<JournalEntry>& entries,
                                      const JournalFilter& filter);

// The entries (oldest first) that match, in the same order.
std::vector<JournalEntry> MatchingEntries(const std::vector<JournalEntry>& entries,
                                          const JournalFilter& filter);

// The stations that appear, in ascending order.
std::vector<int> JournalStations(const std::vector<JournalEntry>& entries);

// The start of local calendar day `y-m-d` and of the day after, in seconds
// since the epoch; nothing for a date that does not exist.
std::optional<long long> LocalDayStart(int year, int month, int day);
std::optional<long long> LocalDayAfter(int year, int month, int day);

// The columns of an entry, in the order of kJournalColumns: "unknown" for an
// old value never read, "yes"/"no" for accepted, empty for no read-back.
extern const std::vector<std::string> kJournalColumns;
std::vector<std::string> JournalFields(const JournalEntry& entry);

// A header line and one line per entry, in the order given, lines ending in
// CR LF, fields quoted where they need it.
std::string JournalCsv(const std::vector<JournalEntry>& entries);

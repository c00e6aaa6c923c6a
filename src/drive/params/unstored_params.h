#pragma once
// Which parameters a drive holds only until its next power-off: those the
// program wrote since the drive last stored its parameters permanently, as
// the change journal tells it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "drive/app/change_journal.h"

// The parameter registers written and accepted since the last accepted store
// command, for the drive at `station` with identity `drive`. An entry whose
// identity was not known yet, or a drive not identified now, matches by the
// station alone: a write must not go unmentioned because the drive's model
// was read after it.
std::set<int> UnstoredRegisters(const std::vector<JournalEntry>& entries, int station,
                                const std::string& drive);

// The same from the file, read again only when it changed (size or time), so
// the window may ask at every tick.
class UnstoredTracker {
public:
    std::set<int> Registers(const std::filesystem::path& journal, int station,
                            const std::string& drive);

private:
    std::filesystem::path path_;
    std::optional<std::uintmax_t> size_;
    std::optional<std::filesystem::file_time_type> time_;
    std::optional<std::uintmax_t> olderSize_;
    std::vector<JournalEntry> entries_;
};

// "N 项参数未固化"; empty for none.
std::u16string UnstoredText(std::size_t count);

// The one-line reminder of kelvaractl after writes it did not store.
std::string UnstoredReminderText(std::size_t count);

/*
 * Replays the change journal in order to find the parameter registers a drive would lose at
 * power-off, and words their count for display. UnstoredTracker keeps the parsed entries between
 * calls, while station and drive are filtered afresh each time, so one tracker can serve several
 * drives of a journal.
 */
#include "drive/params/unstored_params.h"

#include <system_error>

#include "base/register_map.h"

std::set<int> UnstoredRegisters(const std::vector<JournalEntry>& entries, int station,
                                const std::string& drive) {
    std::set<int> regs;
    for (const JournalEntry& e : entries) {
        if (e.station != station || !e.accepted ||
            (!e.drive.empty() && !drive.empty() && e.drive != drive)) {
            continue;
        }
        // Order decides the result: a write to 5, a store and a write to 7 leave only 7. A store
        // that was not accepted was skipped above and clears nothing.
        if (e.reg == regmap::kStorePermanent) {
            regs.clear();
        } else if (!e.paramNumber.empty()) {
            regs.insert(e.reg);
        }
    }
    return regs;
}

std::set<int> UnstoredTracker::Registers(const std::filesystem::path& journal, int station,
                                         const std::string& drive) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(journal, ec);
    // A file that cannot be queried becomes an empty value, so its appearing or vanishing also
    // counts as a change.
    const auto sizeNow = ec ? std::nullopt : std::optional<std::uintmax_t>(size);
    const auto time = std::filesystem::last_write_time(journal, ec);
    const auto timeNow = ec ? std::nullopt : std::optional<std::filesystem::file_time_type>(time);
    std::filesystem::path older = journal;
    older += ".1";
    const auto olderSize = std::filesystem::file_size(older, ec);
    const auto olderNow = ec ? std::nullopt : std::optional<std::uintmax_t>(olderSize);
    if (journal != path_ || sizeNow != size_ || timeNow != time_ || olderNow != olderSize_) {
        // The marks were taken before the read, so a line appended meanwhile changes the size and
        // causes another read next time.
        path_ = journal;
        size_ = sizeNow;
        time_ = timeNow;
        olderSize_ = olderNow;
        entries_ = ReadJournal(journal).entries;
    }
    return UnstoredRegisters(entries_, station, drive);
}

std::u16string UnstoredText(std::size_t count) {
    if (count == 0) {
        return {};
    }
    std::u16string digits;
    for (const char c : std::to_string(count)) {
        digits += static_cast<char16_t>(c);
    }
    return digits + u" 项参数未固化";
}

std::string UnstoredReminderText(std::size_t count) {
    return std::to_string(count) +
           " parameter(s) written but not stored permanently: the drive loses them at its next "
           "power-off (kelvaractl params store keeps them)";
}

#include "cli/params_unstored.h"

#include <cstdio>

#include "base/register_map.h"
#include "drive/app/change_journal.h"
#include "drive/app/kelvara_app.h"
#include "drive/params/unstored_params.h"

void RemindUnstored(const CKelvaraApp& app, const std::vector<int>& stations, long long runStart) {
    if (app.journal == nullptr) {
        return;
    }
    const std::vector<JournalEntry> entries = ReadJournal(app.journal->Path()).entries;
    // The drive's identity as this run's entries carry it; the image holds the
    // last station's only, so several stations go by their number alone.
    const std::string drive =
        stations.size() == 1 ? JournalEntryFor(app, regmap::kStorePermanent, 0).drive : "";
    for (const int station : stations) {
        bool wrote = false;
        for (const JournalEntry& e : entries) {
            const auto at = ParseJournalTime(e.time);
            wrote = wrote || (e.station == station && e.accepted && !e.paramNumber.empty() &&
                              e.action == app.journalAction && at && *at >= runStart);
        }
        const std::size_t count = UnstoredRegisters(entries, station, drive).size();
        if (wrote && count > 0) {
            std::fprintf(
                stderr, "%s%s\n",
                stations.size() > 1 ? ("station " + std::to_string(station) + ": ").c_str() : "",
                UnstoredReminder(count).c_str());
        }
    }
}

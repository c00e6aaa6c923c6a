#include "cli/params_unstored.h"

#include <cstdio>
#include <string>

#include "base/register_map.h"
#include "drive/app/change_journal.h"
#include "drive/app/kelvara_app.h"
#include "drive/params/unstored_params.h"

UnstoredReminder::UnstoredReminder(CKelvaraApp& app)
    : app_(app), written_(std::make_shared<Written>()) {
    if (app.journal == nullptr) {
        return;
    }
    // The link's thread appends; the set is read once the link has stopped.
    app.journal->onAppend = [written = written_](const JournalEntry& e) {
        if (e.accepted && !e.paramNumber.empty()) {
            const std::lock_guard<std::mutex> lock(written->mutex);
            written->stations.insert(e.station);
        }
    };
}

UnstoredReminder::~UnstoredReminder() {
    if (app_.journal != nullptr) {
        app_.journal->onAppend = nullptr;
    }
}

void UnstoredReminder::Say(const std::vector<int>& stations) const {
    if (app_.journal == nullptr) {
        return;
    }
    std::set<int> wrote;
    {
        const std::lock_guard<std::mutex> lock(written_->mutex);
        wrote = written_->stations;
    }
    if (wrote.empty()) {
        return;
    }
    const std::vector<JournalEntry> entries = ReadJournal(app_.journal->Path()).entries;
    // The drive's identity as this run's entries carry it; the image holds the
    // last station's only, so several stations go by their number alone.
    const std::string drive = stations.size() == 1 ? JournalDriveName(app_) : "";
    for (const int station : stations) {
        const std::size_t count = UnstoredRegisters(entries, station, drive).size();
        if (wrote.count(station) != 0 && count > 0) {
            const std::string prefix =
                stations.size() > 1 ? "station " + std::to_string(station) + ": " : "";
            std::fprintf(stderr, "%s%s\n", prefix.c_str(), UnstoredReminderText(count).c_str());
        }
    }
}

#include "cli/params_unstored.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <system_error>

#include "base/register_map.h"
#include "drive/app/change_journal.h"
#include "drive/app/kelvara_app.h"
#include "drive/params/unstored_params.h"

std::uintmax_t JournalEnd(const CKelvaraApp& app) {
    std::error_code ec;
    const auto size =
        app.journal != nullptr ? std::filesystem::file_size(app.journal->Path(), ec) : 0;
    return ec ? 0 : size;
}

namespace {

// The entries appended after `start`; all of the file when it was rotated
// (it is smaller now) in between.
std::vector<JournalEntry> EntriesAfter(const std::filesystem::path& path, std::uintmax_t start) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(0, std::ios::end);
    const auto end = static_cast<std::uintmax_t>(std::max<std::streamoff>(in.tellg(), 0));
    in.seekg(static_cast<std::streamoff>(end >= start ? start : 0));
    std::vector<JournalEntry> entries;
    for (std::string line; std::getline(in, line);) {
        if (auto e = ParseJournalLine(line)) {
            entries.push_back(std::move(*e));
        }
    }
    return entries;
}

}  // namespace

void RemindUnstored(const CKelvaraApp& app, const std::vector<int>& stations,
                    std::uintmax_t start) {
    if (app.journal == nullptr) {
        return;
    }
    const std::vector<JournalEntry> own = EntriesAfter(app.journal->Path(), start);
    const std::vector<JournalEntry> entries = ReadJournal(app.journal->Path()).entries;
    // The drive's identity as this run's entries carry it; the image holds the
    // last station's only, so several stations go by their number alone.
    const std::string drive =
        stations.size() == 1 ? JournalEntryFor(app, regmap::kStorePermanent, 0).drive : "";
    for (const int station : stations) {
        bool wrote = false;
        for (const JournalEntry& e : own) {
            wrote = wrote || (e.station == station && e.accepted && !e.paramNumber.empty());
        }
        const std::size_t count = UnstoredRegisters(entries, station, drive).size();
        if (wrote && count > 0) {
            const std::string prefix =
                stations.size() > 1 ? "station " + std::to_string(station) + ": " : "";
            std::fprintf(stderr, "%s%s\n", prefix.c_str(), UnstoredReminder(count).c_str());
        }
    }
}

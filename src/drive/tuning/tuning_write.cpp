#include "drive/tuning/tuning_write.h"

#include <optional>
#include <vector>

#include "drive/app/change_journal.h"
#include "drive/app/kelvara_app.h"

TuningWrite WriteTuningWords(CKelvaraApp& app, LinkPort* port, int address,
                             const std::uint16_t* words, int count) {
    TuningWrite out;
    if (count < 1 || count > static_cast<int>(out.back.size())) {
        return out;
    }
    // Before the write, so a refreshed image never passes for the old value.
    std::vector<JournalEntry> entries;
    for (int i = 0; i < count; ++i) {
        entries.push_back(JournalEntryFor(app, address + i, words[i]));
    }
    out.written = count == 1 ? WriteRegister(port, address, words[0]) == 1
                             : WriteRegisters(port, address, count, words) == count;
    out.read = ReadRegisters(port, address, count, out.back.data()) == count;
    for (int i = 0; i < count; ++i) {
        AppendJournal(
            app, std::move(entries[static_cast<std::size_t>(i)]), out.written,
            out.read ? std::optional<int>(out.back[static_cast<std::size_t>(i)]) : std::nullopt);
    }
    return out;
}

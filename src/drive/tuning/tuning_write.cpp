/*
 * Writes one or two tuning registers, reads them back and keeps the app's parameter image and
 * change journal in step with the drive. Journal entries are built before the write and appended
 * after the read-back. A failed write still goes through both later steps, so the result tells
 * written and read apart.
 */
#include "drive/tuning/tuning_write.h"

#include <optional>
#include <vector>

#include "drive/app/change_journal.h"
#include "drive/app/kelvara_app.h"

TuningWrite WriteTuningWords(CKelvaraApp& app, LinkPort* port, int address,
                             const std::uint16_t* words, int count) {
    TuningWrite out;
    // The limit of two comes from the size of back. Any other count returns with both flags false,
    // nothing sent and nothing journalled.
    if (count < 1 || count > static_cast<int>(out.back.size())) {
        return out;
    }
    // Before the write, so a refreshed image never passes for the old value.
    std::vector<JournalEntry> entries;
    for (int i = 0; i < count; ++i) {
        entries.push_back(JournalEntryFor(app, address + i, words[i], port));
    }
    out.written = count == 1 ? WriteRegister(port, address, words[0]) == 1
                             : WriteRegisters(port, address, count, words) == count;
    out.read = ReadRegisters(port, address, count, out.back.data()) == count;
    for (int i = 0; out.read && i < count; ++i) {
        // The image takes what the drive holds now: the next write's old value.
        const int reg = address + i;
        if (reg >= 0 && static_cast<std::size_t>(reg) < ParamImage::kSize) {
            app.paramImage.Set(static_cast<std::size_t>(reg),
                               static_cast<std::int16_t>(out.back[static_cast<std::size_t>(i)]));
        }
    }
    for (int i = 0; i < count; ++i) {
        AppendJournal(
            app, std::move(entries[static_cast<std::size_t>(i)]), out.written,
            out.read ? std::optional<int>(out.back[static_cast<std::size_t>(i)]) : std::nullopt);
    }
    return out;
}

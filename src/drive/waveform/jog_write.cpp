#include "drive/waveform/jog_write.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/register_map.h"
#include "drive/app/change_journal.h"
#include "drive/app/kelvara_app.h"
#include "link/line_stats.h"

bool WriteJogWord(LinkPort* port, int address, int value, int& code) {
    for (int attempt = 0; attempt < kJogWriteAttempts; ++attempt) {
        if (attempt > 0) {
            CountRetry();
        }
        code = 0;
        if (WriteRegisterEx(port, address, value & 0xFFFF, code) == 1) {
            return true;
        }
    }
    return false;
}

JogWriteOutcome WriteJogSettings(CKelvaraApp& app, LinkPort* port,
                                 const std::array<int, 3>& addresses, const JogValues& values) {
    JogWriteOutcome out;
    const int words[3] = {values.speed, values.accelTime, values.decelTime};
    std::vector<JournalEntry> written;
    for (std::size_t row = 0; row < addresses.size(); ++row) {
        // Before the write: the old value is the one the image held until now.
        JournalEntry entry = JournalEntryFor(app, addresses[row], words[row], port);
        int code = 0;
        if (!WriteJogWord(port, addresses[row], words[row], code)) {
            out.cause = LastFailureCause(code);
            // The ones the drive took are recorded too, without a read-back:
            // the group is not read after a failure.
            for (JournalEntry& e : written) {
                AppendJournal(app, std::move(e), true);
            }
            AppendJournal(app, std::move(entry), false);
            out.failedAddress = addresses[row];
            return out;
        }
        written.push_back(std::move(entry));
    }
    std::u16string ignored;  // a failed read leaves the image as it was
    const bool groupRead = app.ReadParameterGroup(0, ignored);
    const int groupRows = std::min(app.paramCount[0], regmap::kParamGroupStride);
    for (JournalEntry& e : written) {
        const std::size_t reg = static_cast<std::size_t>(e.reg);
        const bool readBack = groupRead && e.reg < groupRows;
        AppendJournal(app, std::move(e), true,
                      readBack ? std::optional<int>(app.paramImage[reg]) : std::nullopt);
    }
    return out;
}

#include "ui/params/unstored_now.h"

#include "base/register_map.h"
#include "drive/app/change_journal.h"
#include "drive/app/kelvara_app.h"
#include "drive/params/unstored_params.h"

std::set<int> UnstoredParametersNow() {
    const CKelvaraApp& app = theApp();
    if (app.connected == 0 || app.journal == nullptr) {
        return {};
    }
    // One tracker for the window: it reads the journal again only when the
    // file changed, so every tick and every grid refresh may ask.
    static UnstoredTracker tracker;
    // The drive's identity as the journal's entries name it.
    const std::string drive = JournalDriveName(app);
    return tracker.Registers(app.journal->Path(), app.station, drive);
}

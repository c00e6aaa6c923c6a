#pragma once
// The reminder after params set and params import: writes that were not
// stored permanently are lost at the drive's next power-off.

#include <memory>
#include <mutex>
#include <set>
#include <vector>

class CKelvaraApp;

// Notes the stations this command wrote parameters to, from the application's
// journal (other programs may write the same file meanwhile), and says on
// stderr at the end, one line per such station, how many parameters the
// drive there holds unstored.
class UnstoredReminder {
public:
    // Starts noting; nothing without a journal.
    explicit UnstoredReminder(CKelvaraApp& app);
    ~UnstoredReminder();
    UnstoredReminder(const UnstoredReminder&) = delete;
    UnstoredReminder& operator=(const UnstoredReminder&) = delete;

    // After the command's link has stopped; `stations` in the order to say them.
    void Say(const std::vector<int>& stations) const;

private:
    struct Written {
        std::mutex mutex;
        std::set<int> stations;
    };
    CKelvaraApp& app_;
    std::shared_ptr<Written> written_;
};

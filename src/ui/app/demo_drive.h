#pragma once
// The demo's simulated drive behind COM1, with its menu and the screen tour.
// The drive answers on a pseudo-terminal, which only POSIX systems have
// (demo_drive_posix.cpp); on Windows (demo_drive_win.cpp) --demo says so and
// the program starts without it.

#include <QString>
#include <memory>

class CKelvaraApp;
class MainWindow;

class DemoDrive {
public:
    // The running drive with COM1 pointed at it, or nullptr after saying why
    // on stderr.
    static std::unique_ptr<DemoDrive> Start(const CKelvaraApp& app);
    virtual ~DemoDrive() = default;
    virtual void AddMenu(MainWindow* window) = 0;
    virtual void RunTour(MainWindow* window, const QString& dir) = 0;
};

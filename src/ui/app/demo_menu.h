#pragma once
// The demo's own menu: raise and clear a drive alarm on the simulated drive,
// so the alarm text and the status colours can be seen without a fault.

class MainWindow;
namespace sim {
class SimDrive;
}

// The alarm the menu raises: position error too large, which a demo user can
// picture on the moving axis.
inline constexpr int kDemoAlarmCode = 6;

void AddDemoMenu(MainWindow* window, sim::SimDrive* drive);

#include <cstdio>
#include <string>

#include "drive/app/comm_page_link.h"
#include "drive/app/kelvara_app.h"
#include "link/port_names.h"
#include "sim/sim_drive.h"
#include "ui/app/demo_drive.h"
#include "ui/app/demo_menu.h"
#include "ui/app/screen_tour.h"

namespace {

class SimDemoDrive final : public DemoDrive {
public:
    explicit SimDemoDrive(std::unique_ptr<sim::SimDrive> drive) : drive_(std::move(drive)) {}
    void AddMenu(MainWindow* window) override { AddDemoMenu(window, drive_.get()); }
    void RunTour(MainWindow* window, const QString& dir) override {
        RunScreenTour(window, drive_.get(), dir);
    }

private:
    std::unique_ptr<sim::SimDrive> drive_;
};

}  // namespace

std::unique_ptr<DemoDrive> DemoDrive::Start(const CKelvaraApp& app) {
    sim::SimOptions options = sim::DemoOptions(app.ConfigPath());
    // A drive has one rate: the one selected when the demo starts, as
    // `kelvaractl simulate --baud` keeps its own.
    options.fixedBaud = commpage::BaudRateForIndex(app.baudIndex);
    auto drive = std::make_unique<sim::SimDrive>(options);
    std::string error;
    if (!drive->Start(&error)) {
        std::fprintf(stderr, "kelvara: the simulated drive did not start: %s\n", error.c_str());
        return nullptr;
    }
    // The demo drive answers on a pseudo-terminal that COM1 is mapped to.
    SetPortDevice(1, drive->SlavePath());
    return std::make_unique<SimDemoDrive>(std::move(drive));
}

#pragma once
// A simulated drive with a parameter test configuration, and the application
// object connected to it: for the parameter tests of every folder.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sim/sim_drive.h"
#include "support/params_cfg.h"
#include "support/temp_dir.h"

class ParamsDrive {
public:
    // One request as the drive saw it: function code, address and the
    // register count (reads) or value (single writes).
    struct Request {
        int function = 0;
        int address = 0;
        int argument = 0;
        bool operator==(const Request&) const = default;
    };

    ParamsDrive() = default;
    ~ParamsDrive();
    ParamsDrive(const ParamsDrive&) = delete;
    ParamsDrive& operator=(const ParamsDrive&) = delete;

    // Writes the configuration, starts the drive (wireBaud > 0: wire-time
    // emulation), loads the configuration into theApp() and connects it.
    // Returns an explanation on failure, empty on success.
    std::string Start(const ParamsTestTables& tables, int wireBaud = 0, int baud = 115200);
    // Closes theApp()'s link and clears `connected`.
    void Disconnect();

    sim::SimDrive& sim() { return *drive_; }
    const std::filesystem::path& ConfigPath() const { return cfgPath_; }
    const std::filesystem::path& Dir() const { return dir_.path(); }
    std::string DevicePath() const { return drive_->SlavePath(); }

    std::vector<Request> Requests() const;
    std::vector<int> WriteAddresses() const;  // function 06 requests, in order

private:
    TempDir dir_;
    std::filesystem::path cfgPath_;
    std::unique_ptr<sim::SimDrive> drive_;
};

#pragma once
// The application connected to a simulated drive that runs on the status test
// configuration, for the status and tuning page tests. Resets the shared
// application state when it goes.

#include <gtest/gtest.h>
#include <chrono>

#include <memory>
#include <string>

#include "drive/app/kelvara_app.h"
#include "link/modbus_link.h"
#include "sim/sim_drive.h"
#include "support/status_test_cfg.h"
#include "support/temp_dir.h"

class StatusSimRig {
public:
    explicit StatusSimRig(const status_test::Sections& sections = status_test::DefaultSections(),
                          int wireBaud = 0) {
        CKelvaraApp& app = theApp();
        cfgPath_ = status_test::WriteCfg(dir_.path(), sections);
        app.cfg = CReadCfgFile{};
        app.cfg.ReadConfigFile(cfgPath_);
        for (std::size_t g = 0; g < 5; ++g) {
            app.paramCount[g] = static_cast<int>(app.cfg.parameterTables[g].size());
        }
        sim::SimOptions options;
        options.cfgPath = cfgPath_;
        options.wireBaud = wireBaud;
        drive_ = std::make_unique<sim::SimDrive>(options);
        std::string error;
        started_ = drive_->Start(&error);
        EXPECT_TRUE(started_) << error;
        baud_ = wireBaud > 0 ? wireBaud : 115200;
    }
    ~StatusSimRig() {
        CKelvaraApp& app = theApp();
        Disconnect();
        app.cfg = CReadCfgFile{};
        app.stateImage = {};
        app.paramImage.Clear();
        app.paramCount = {};
        app.commError = 0;
    }
    StatusSimRig(const StatusSimRig&) = delete;
    StatusSimRig& operator=(const StatusSimRig&) = delete;

    bool Connect() {
        CKelvaraApp& app = theApp();
        if (!started_) {
            return false;
        }
        LinkOpenError why = LinkOpenError::None;
        app.SwapLink(OpenLink(drive_->SlavePath(), baud_, 1, &why));
        app.connected = app.modbusCtx != nullptr ? 1 : 0;
        return app.modbusCtx != nullptr;
    }
    void Disconnect() {
        theApp().connected = 0;
        // On the link's thread: a poll of the page just gone may still run.
        theApp().SwapLink(nullptr);
    }
    sim::SimDrive& drive() { return *drive_; }
    // Fixes the first 16 inputs (coils) to the bits of `mask`; left alone, the
    // simulated drive walks them in a pattern of its own.
    void SetInputs(unsigned mask) {
        for (int i = 0; i < 16; ++i) {
            drive_->SetDiscreteInput(i, ((mask >> i) & 1) != 0);
        }
    }
    void SetCoils(unsigned mask) {
        for (int i = 0; i < 16; ++i) {
            drive_->SetCoil(i, ((mask >> i) & 1) != 0);
        }
    }
    const std::filesystem::path& cfgPath() const { return cfgPath_; }

private:
    TempDir dir_;
    std::filesystem::path cfgPath_;
    std::unique_ptr<sim::SimDrive> drive_;
    bool started_ = false;
    int baud_ = 115200;
};

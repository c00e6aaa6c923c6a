/*
 * Runs a simulated drive and points the shared application object at it, so that a test can act
 * through theApp() and then look at what reached the drive. Start() has the drive and the
 * application load the same file before it opens the link between them. Requests() and
 * WriteAddresses() read the drive's log, so they need a drive that Start() has created.
 */
#include "support/params_drive.h"

#include "drive/app/kelvara_app.h"
#include "link/modbus_link.h"

ParamsDrive::~ParamsDrive() {
    // The link is closed first, while the drive behind it still runs.
    Disconnect();
    if (drive_) {
        drive_->Stop();
    }
}

std::string ParamsDrive::Start(const ParamsTestTables& tables, int wireBaud, int baud) {
    cfgPath_ = WriteParamsConfig(dir_.path(), tables);
    sim::SimOptions options;
    options.cfgPath = cfgPath_;
    options.storePath = dir_.path() / "stored-parameters";
    options.wireBaud = wireBaud;
    drive_ = std::make_unique<sim::SimDrive>(options);
    std::string error;
    if (!drive_->Start(&error)) {
        return "simulated drive: " + error;
    }
    CKelvaraApp& app = theApp();
    Disconnect();
    // A fresh reader, so that no setting of an earlier test stays behind.
    app.cfg = CReadCfgFile{};
    app.cfg.ReadConfigFile(cfgPath_);
    for (std::size_t g = 0; g < 5; ++g) {
        app.paramCount[g] = static_cast<int>(app.cfg.parameterTables[g].size());
    }
    app.paramImage.Clear();
    app.commError = 0;
    LinkOpenError why = LinkOpenError::None;
    app.SwapLink(OpenLink(drive_->SlavePath(), baud, 1, &why));
    if (app.modbusCtx == nullptr) {
        return "cannot open " + drive_->SlavePath();
    }
    app.baudRate = baud;
    app.connected = 1;
    // From here on the log holds just what the test itself causes.
    drive_->ClearRequests();
    return {};
}

void ParamsDrive::Disconnect() {
    CKelvaraApp& app = theApp();
    app.connected = 0;
    if (app.modbusCtx != nullptr) {
        // On the link's thread: a poll of the page just gone may still run.
        app.SwapLink(nullptr);
    }
}

std::vector<ParamsDrive::Request> ParamsDrive::Requests() const {
    std::vector<Request> out;
    for (const auto& r : drive_->Requests()) {
        const auto& b = r.bytes;
        if (b.size() < 6) {
            continue;
        }
        // Both words come high byte first: 01 06 00 64 00 05 gives function 6, address 100,
        // argument 5.
        out.push_back({b[1], (b[2] << 8) | b[3], (b[4] << 8) | b[5]});
    }
    return out;
}

std::vector<int> ParamsDrive::WriteAddresses() const {
    std::vector<int> out;
    for (const Request& r : Requests()) {
        if (r.function == 6) {
            out.push_back(r.address);
        }
    }
    return out;
}

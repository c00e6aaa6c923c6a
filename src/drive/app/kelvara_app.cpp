#include "drive/app/kelvara_app.h"

#include <system_error>

#include "base/os_process.h"
#include "drive/app/settings_file.h"
#include "link/link_owner.h"
#include "link/modbus_link.h"

CKelvaraApp::CKelvaraApp() = default;

CKelvaraApp::~CKelvaraApp() {
    StopLink(std::chrono::seconds(5));
}

LinkOwner& CKelvaraApp::Link() {
    std::lock_guard<std::mutex> lock(linkMutex_);
    if (link_ == nullptr) {
        link_ = std::make_unique<LinkOwner>(modbusCtx);
    } else if (link_->Stopped()) {
        link_->Restart();
    }
    return *link_;
}

bool CKelvaraApp::StopLink(std::chrono::milliseconds limit) {
    // The object itself stays: pages and workers hold it for their lifetime.
    LinkOwner* link = nullptr;
    {
        std::lock_guard<std::mutex> lock(linkMutex_);
        link = link_.get();
    }
    const bool ended = link == nullptr || link->Stop(limit);
    connected = 0;
    return ended;
}

CKelvaraApp& theApp() {
    static CKelvaraApp app;
    return app;
}

std::filesystem::path ExecutableDir() {
    const std::filesystem::path exe = ExecutablePath();
    if (exe.empty()) {
        std::error_code ec;
        return std::filesystem::current_path(ec);
    }
    return exe.parent_path();
}

void CKelvaraApp::SwapLink(LinkPort* port) {
    LinkOwner& link = Link();
    link.Call(this, LinkOwner::Priority::User, [port](LinkPort*& slot) {
        CloseLink(slot);
        slot = port;
    });
    // The job's answer comes before the link thread is done with the port (it
    // arms the new one against a stop after the job), so the caller, which
    // may go on to use the port itself, waits until the job is over.
    link.WaitFor(this, std::chrono::seconds(10));
}

void CKelvaraApp::StartUp() {
    if (exeDir.empty()) {
        exeDir = ExecutableDir();
    }
    const SerialSelections s = LoadSettings(SettingsPath());
    portIndex = s.portIndex;
    baudIndex = s.baudIndex;
    stationIndex = s.stationIndex;
    cfg.ReadConfigFile(ConfigPath());
    for (int g = 0; g < 5; ++g) {
        paramCount[g] = static_cast<int>(cfg.parameterTables[g].size());
    }
}

void CKelvaraApp::ShutDown() {
    // The link first, then the settings. The stop is bounded (a request under
    // way ends within its time-outs, the rest of the queue fails at once), so
    // a drive that never lets go of the line still cannot cost the user the
    // port and rate chosen.
    if (StopLink(std::chrono::seconds(3)) && modbusCtx != nullptr) {
        CloseLink(modbusCtx);
        connected = 0;
    }
    SaveSettings(SettingsPath(), {portIndex, baudIndex, stationIndex});
}

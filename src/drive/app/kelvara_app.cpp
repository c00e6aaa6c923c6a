#include "drive/app/kelvara_app.h"

#include <unistd.h>

#include <system_error>

#include "drive/app/settings_file.h"
#include "link/modbus_link.h"

CKelvaraApp& theApp() {
    static CKelvaraApp app;
    return app;
}

std::filesystem::path ExecutableDir() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return std::filesystem::current_path(ec);
    }
    return exe.parent_path();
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
    if (modbusCtx != nullptr) {
        CloseLink(modbusCtx);
        connected = 0;
    }
    SaveSettings(SettingsPath(), {portIndex, baudIndex, stationIndex});
}

#include "drive/params/param_commands.h"

#include "base/text_util.h"
#include "link/modbus_link.h"

namespace {

constexpr int kSlowTimeoutMs = 3000;  // the drive answers these writes within 3 s
constexpr int kResponseTimeoutMs = 100;
constexpr int kByteTimeoutMs = 500;

void Report(const std::function<void(int)>& progress, int value) {
    if (progress) {
        progress(value);
    }
}

}  // namespace

SlowRequestTimeouts::SlowRequestTimeouts(modbus_t* ctx) : ctx_(ctx) {
    SetLinkTimeouts(ctx_, kSlowTimeoutMs, kSlowTimeoutMs);
}

SlowRequestTimeouts::~SlowRequestTimeouts() {
    SetLinkTimeouts(ctx_, kResponseTimeoutMs, kByteTimeoutMs);
}

bool ReadAllParameterGroups(CKelvaraApp& app, const std::function<void(int)>& progress) {
    bool all = true;
    for (int g = 0; g < 5; ++g) {
        std::u16string discarded;
        all = app.ReadParameterGroup(g, discarded) && all;
        Report(progress, 15 + 5 * g);
    }
    return all;
}

bool ImportParameterGroups(CKelvaraApp& app, const ParameterGroupValues& values,
                           std::u16string& errorText, int* failedGroup,
                           const std::function<void(int)>& progress) {
    if (app.connected == 0) {
        return false;
    }
    for (int g = 0; g < 5; ++g) {
        if (!app.WriteParameterGroup(g, values[static_cast<std::size_t>(g)], g, errorText)) {
            if (failedGroup != nullptr) {
                *failedGroup = g;
            }
            app.commError = 1;
            return false;
        }
        std::u16string discarded;
        app.ReadParameterGroup(g, discarded);
        app.commError = 0;
        Report(progress, 20 * (g + 1));
    }
    return true;
}

bool SendDriveCommand(CKelvaraApp& app, int reg, std::u16string& errorText) {
    int code = 0;
    int result = 0;
    {
        const SlowRequestTimeouts slow(app.modbusCtx);
        result = WriteRegisterEx(app.modbusCtx, reg, 1, code);
    }
    if (result <= 0) {
        errorText = FormatU16("地址%d写入失败，失败代码:%d, 代码解析:", reg, code) +
                    ExceptionCodeText(code);
        app.commError = 1;
        return false;
    }
    app.commError = 0;
    return true;
}

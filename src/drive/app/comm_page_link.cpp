#include "drive/app/comm_page_link.h"

#include "base/text_util.h"
#include "drive/app/kelvara_app.h"
#include "link/line_stats.h"

namespace commpage {

int BaudRateForIndex(int index) {
    static constexpr int kRates[] = {4800, 9600, 19200, 38400, 57600, 115200};
    if (index < 0 || index >= static_cast<int>(std::size(kRates))) {
        return 115200;
    }
    return kRates[index];
}

ConnectOutcome Connect(CKelvaraApp& app, int portIndex, int baudIndex, int stationIndex,
                       const PortResolver& resolve) {
    app.portIndex = portIndex;
    app.comPort = portIndex + 1;
    app.baudIndex = baudIndex;
    app.baudRate = BaudRateForIndex(baudIndex);
    app.stationIndex = stationIndex;
    app.station = stationIndex + 1;

    // A context left over from an earlier run of this function is never
    // reused: the new attempt starts clean.
    if (app.modbusCtx != nullptr) {
        CloseLink(app.modbusCtx);
    }
    app.connected = 0;

    ConnectOutcome out;
    out.device = resolve ? resolve(app.comPort) : std::string();
    if (out.device.empty()) {
        out.error = LinkOpenError::NotFound;
        return out;
    }
    LinkOpenError error = LinkOpenError::None;
    LinkPort* ctx = OpenLink(out.device, app.baudRate, app.station, &error);
    if (ctx == nullptr) {
        out.error = error == LinkOpenError::None ? LinkOpenError::Other : error;
        return out;
    }
    // Not yet connected for the pages: that waits for the drive's answer,
    // which the caller asks for next.
    app.modbusCtx = ctx;
    ++app.linkSerial;
    out.connected = true;
    return out;
}

void Disconnect(CKelvaraApp& app) {
    if (app.modbusCtx != nullptr) {
        CloseLink(app.modbusCtx);
    }
    app.connected = 0;
}

std::u16string ConnectFailureText(const ConnectOutcome& outcome) {
    std::u16string text = u"连接失败，请检查连线或者波特率及端口选择是否正确!";
    switch (outcome.error) {
        case LinkOpenError::PermissionDenied:
            text += u"\n当前用户无权访问该串口，请将用户加入 dialout 组后重新登录。";
            break;
        case LinkOpenError::Busy:
            text += u"\n该串口正被其他程序占用。";
            break;
        case LinkOpenError::NotFound:
            if (outcome.device.empty()) {
                text += u"\n该端口未对应任何串口设备。";
            } else {
                text += u"\n找不到串口设备 " + Utf8ToU16(outcome.device) + u"。";
            }
            break;
        default:
            break;
    }
    return text;
}

bool ProbeDrive(CKelvaraApp& app) {
    // As many attempts as the link check makes: one lost reply on a noisy line
    // must not tell the user that no drive is there.
    constexpr int kAttempts = 3;
    bool answered = false;
    for (int attempt = 0; attempt < kAttempts && !answered && app.modbusCtx != nullptr; ++attempt) {
        if (attempt > 0) {
            CountRetry();
        }
        std::uint16_t word = 0;
        answered = ReadRegisters(app.modbusCtx, 0, 1, &word) == 1;
    }
    app.commError = answered ? 0 : 1;
    return answered;
}

std::u16string NoReplyText(const CKelvaraApp& app) {
    return FormatU16("串口已打开，但站号 %d 在 %d bps 下没有应答。", app.station.load(),
                     app.baudRate.load()) +
           u"\n请检查：驱动器是否上电；驱动器的站号与波特率是否与这里的选择一致；"
           u"RS-485 接线（A、B 是否接反，地线是否连接）。";
}

}  // namespace commpage

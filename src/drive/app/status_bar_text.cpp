/*
 * Derives the status bar's icon, texts and pane widths from the application's state, the given
 * time and the window width. The icon and the link text both test connected first, so a
 * communication error shows only while a link is up.
 */
#include "drive/app/status_bar_text.h"

#include <array>

#include "base/text_util.h"
#include "drive/app/kelvara_app.h"

namespace statusbar {

int LinkIcon(const CKelvaraApp& app) {
    if (app.connected == 0) {
        return kIconDisconnected;
    }
    return app.commError == 1 ? kIconCommError : kIconConnected;
}

std::u16string LinkText(const CKelvaraApp& app) {
    if (app.connected == 0) {
        return app.cfg.GetShowScreenText(66);
    }
    std::u16string text = app.cfg.GetShowScreenText(app.commError == 1 ? 65 : 64);
    text += FormatU16(" 波特率:%d 端口:COM%d 站号:%d", app.baudRate.load(), app.comPort.load(),
                      app.station.load());
    return text;
}

std::u16string DateTimeText(const std::tm& local) {
    std::array<char, 64> date{};
    std::array<char, 64> time{};
    // strftime returns 0 when the text does not fit and leaves the buffer unspecified, so the
    // views below rely on the returned counts.
    const std::size_t nd = std::strftime(date.data(), date.size(), "%m-%d", &local);
    const std::size_t nt = std::strftime(time.data(), time.size(), "%H:%M:%S", &local);
    return u"日期:" + Utf8ToU16(std::string_view(date.data(), nd)) + u"  " +
           Utf8ToU16(std::string_view(time.data(), nt));
}

PaneWidths Widths(int clientWidth) {
    PaneWidths w;
    // Multiplying before dividing keeps the fraction: a width of 1000 gives 416, 333 and 250.
    w.link = clientWidth * 5 / 12;
    w.maker = clientWidth / 3;
    w.clock = clientWidth / 4;
    return w;
}

}  // namespace statusbar

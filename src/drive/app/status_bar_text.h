#pragma once
// What the main window's status bar shows, apart from the widgets.

#include <ctime>
#include <string>

class CKelvaraApp;

namespace statusbar {

constexpr int kIconDisconnected = 142;
constexpr int kIconConnected = 143;
constexpr int kIconCommError = 144;

// Pane 0: the icon for the link state.
int LinkIcon(const CKelvaraApp& app);
// Pane 1: e.g. text 64 + " 波特率:19200 端口:COM3 站号:5"; text 66 when not connected.
std::u16string LinkText(const CKelvaraApp& app);
// Pane 3: "日期:" + "%m-%d" + two spaces + "%H:%M:%S"; a piece that cannot be
// formatted is left empty.
std::u16string DateTimeText(const std::tm& local);

// Pane widths from the window's client width (integer division).
struct PaneWidths {
    int icon = 24;
    int link = 0;
    int maker = 0;
    int clock = 0;
};
PaneWidths Widths(int clientWidth);

}  // namespace statusbar

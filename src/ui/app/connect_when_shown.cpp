#include "ui/app/connect_when_shown.h"

#include <QTimer>

#include "drive/app/kelvara_app.h"
#include "ui/app/main_window.h"
#include "ui/comm/comm_page.h"

void ConnectWhenShown(MainWindow* window) {
    QTimer::singleShot(0, window, [window] {
        if (theApp().connected == 0) {
            window->Comm()->ToggleConnection();
        }
    });
}

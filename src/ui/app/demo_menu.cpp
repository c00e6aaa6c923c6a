#include "ui/app/demo_menu.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include "drive/app/kelvara_app.h"
#include "sim/sim_drive.h"
#include "ui/app/main_window.h"
#include "ui/comm/comm_page.h"

void AddDemoMenu(MainWindow* window, sim::SimDrive* drive) {
    QMenu* menu = window->MenuBar()->addMenu(QStringLiteral("演示"));
    menu->setObjectName(QStringLiteral("demoMenu"));
    auto add = [window, menu](const char* name, const QString& text, Qt::Key key, auto run) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(QKeySequence(key));
        // On the window too, so the key works while the menu is closed.
        window->addAction(action);
        QObject::connect(action, &QAction::triggered, window, run);
    };
    add("demoRaiseAlarm", QStringLiteral("触发报警"), Qt::Key_F8,
        [drive] { drive->SetAlarmCode(kDemoAlarmCode); });
    add("demoClearAlarm", QStringLiteral("清除报警"), Qt::Key_F9,
        [drive] { drive->SetAlarmCode(0); });
}

void ConnectWhenShown(MainWindow* window) {
    QTimer::singleShot(0, window, [window] {
        if (theApp().connected == 0) {
            window->Comm()->ToggleConnection();
        }
    });
}

#include "ui/app/demo_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include "sim/sim_drive.h"
#include "ui/app/main_window.h"

void AddDemoMenu(MainWindow* window, sim::SimDrive* drive) {
    QMenu* menu = window->MenuBar()->addMenu(QStringLiteral("演示"));
    menu->setObjectName(QStringLiteral("demoMenu"));
    // Creates one entry with its object name and shortcut. `window` is the connection's context,
    // so the handler is dropped when the window is destroyed.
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
    // The delay of the USB adapters users have: 16 ms out of the box, 1 ms
    // when tuned.
    QMenu* adapter = menu->addMenu(QStringLiteral("USB适配器延时"));
    adapter->setObjectName(QStringLiteral("demoAdapterMenu"));
    // An action group is exclusive by default, so ticking one delay unticks the others.
    auto* choices = new QActionGroup(adapter);
    struct Choice {
        const char* name;
        const char* text;
        int latencyMs;
        int jitterMs;
    };
    for (const Choice& c :
         {Choice{"demoAdapterOff", "无 (直连)", 0, 0}, Choice{"demoAdapter1", "1 ms", 1, 0},
          Choice{"demoAdapter16", "16 ms", 16, 0},
          Choice{"demoAdapter16Jitter", "16 ms, 抖动 4 ms", 16, 4}}) {
        QAction* action = adapter->addAction(QString::fromUtf8(c.text));
        action->setObjectName(QLatin1String(c.name));
        action->setCheckable(true);
        // Ticks the direct entry without calling the drive: setChecked does not emit `triggered`.
        // The menu therefore assumes that the drive starts without adapter delay.
        action->setChecked(c.latencyMs == 0);
        choices->addAction(action);
        // `c` is captured by copy because the list it refers to is gone once the loop ends.
        QObject::connect(action, &QAction::triggered, window,
                         [drive, c] { drive->SetAdapterLatency(c.latencyMs, c.jitterMs); });
    }
}

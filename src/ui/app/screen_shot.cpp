#include "ui/app/screen_shot.h"

#include <QApplication>
#include <QEvent>
#include <QPixmap>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <ctime>

#include "drive/app/gui_options.h"
#include "ui/app/main_window.h"
#include "ui/comm/comm_page.h"

namespace {

class FirstPaint : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !done_) {
            done_ = true;
            timespec ts{};
            clock_gettime(CLOCK_REALTIME, &ts);
            std::printf("shown_ns %lld\n",
                        static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, [] { QApplication::quit(); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool done_ = false;
};

}  // namespace

void TakeScreenshot(MainWindow* dlg, const GuiOptions& options) {
    const QString file = QString::fromStdString(options.screenshot);
    const bool connectFirst = options.connect;
    const int tab = options.screenshotTab;
    QTimer::singleShot(300, dlg, [dlg, connectFirst, tab] {
        if (connectFirst) {
            dlg->Comm()->ToggleConnection();
        }
        if (tab != MainWindow::kCommTab) {
            dlg->Tabs()->setCurrentIndex(tab);
        }
    });
    // Long enough for a few status bar ticks.
    QTimer::singleShot(1800, dlg, [dlg, file] {
        const bool saved = dlg->grab().save(file, "PNG");
        if (!saved) {
            std::fprintf(stderr, "kelvara: could not save %s\n", file.toLocal8Bit().constData());
        }
        dlg->RunCommand(MainWindow::kCmdExit);
        QApplication::quit();
    });
}

void ReportFirstPaint(MainWindow* dlg) {
    dlg->installEventFilter(new FirstPaint(dlg));
}

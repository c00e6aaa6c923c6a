#include "ui/app/screen_shot.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPixmap>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <ctime>

#include "drive/app/gui_options.h"
#include "drive/app/kelvara_app.h"
#include "ui/app/main_window.h"
#include "ui/comm/comm_page.h"

namespace {

constexpr int kConnectLimitMs = 60000;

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
    const int tab = options.screenshotTab;
    // Saves the picture and ends the program: with status 1 when the picture
    // or the connect asked for failed, so a script does not take it for one.
    auto finish = [dlg, file](bool connectFailed) {
        const bool saved = dlg->grab().save(file, "PNG");
        if (!saved) {
            std::fprintf(stderr, "kelvara: could not save %s\n", file.toLocal8Bit().constData());
        }
        if (connectFailed) {
            std::fprintf(stderr, "kelvara: could not connect with the saved selections\n");
        }
        // Nobody is there to answer whether to leave with parameters unstored.
        dlg->SetAskBeforeQuit(false);
        dlg->RunCommand(MainWindow::kCmdExit);
        QCoreApplication::exit(saved && !connectFailed ? 0 : 1);
    };
    // Long enough for a few status bar ticks.
    auto showTab = [dlg, tab, finish] {
        if (tab != MainWindow::kCommTab) {
            dlg->Tabs()->setCurrentIndex(tab);
        }
        QTimer::singleShot(1500, dlg, [finish] { finish(false); });
    };
    if (!options.connect) {
        QTimer::singleShot(300, dlg, showTab);
        return;
    }
    // The connect runs on the link's thread and takes its time (more on a
    // loaded machine or under Wine): the page is shown once it has answered,
    // and the program ends only after, never with the attempt on the line.
    QTimer::singleShot(300, dlg, [dlg, showTab, finish] {
        dlg->Comm()->ToggleConnection();
        auto* poll = new QTimer(dlg);
        auto* waited = new QElapsedTimer;
        waited->start();
        QObject::connect(poll, &QTimer::timeout, dlg, [dlg, poll, waited, showTab, finish] {
            const bool connected = theApp().connected == 1;
            if (!connected && dlg->Comm()->Busy() && waited->elapsed() < kConnectLimitMs) {
                return;
            }
            poll->stop();
            poll->deleteLater();
            delete waited;
            if (connected) {
                showTab();
            } else {
                finish(true);
            }
        });
        poll->start(100);
    });
}

void ReportFirstPaint(MainWindow* dlg) {
    dlg->installEventFilter(new FirstPaint(dlg));
}

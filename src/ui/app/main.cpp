// kelvara: the GUI program.
#include <QApplication>
#include <QFont>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "drive/app/change_journal.h"
#include "drive/app/gui_options.h"
#include "drive/app/kelvara_app.h"
#include "link/port_names.h"
#include "ui/app/chinese_ui_font.h"
#include "ui/app/connect_when_shown.h"
#include "ui/app/demo_drive.h"
#include "ui/app/journal_notice.h"
#include "ui/app/main_window.h"
#include "ui/app/parent_console.h"
#include "ui/app/qt_chinese.h"
#include "ui/app/screen_shot.h"
#include "ui/app/signal_quit.h"
#include "ui/widgets/prompter.h"

namespace {

// Some fonts are named by the texts as they were on their first system;
// point them at a CJK font that the set-up installs.
void SubstituteFonts() {
    const QStringList cjk = {QStringLiteral("Noto Sans CJK SC"),
                             QStringLiteral("Noto Serif CJK SC"),
                             QStringLiteral("WenQuanYi Micro Hei")};
    QFont::insertSubstitutions(QStringLiteral("宋体"), cjk);
    QFont::insertSubstitutions(QStringLiteral("SimSun"), cjk);
}

}  // namespace

int main(int argc, char** argv) {
    UseParentConsole();
    std::string error;
    const auto options = ParseGuiOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::fprintf(stderr, "kelvara: %s\n%s", error.c_str(), kGuiUsage);
        return 2;
    }
    if (options->help) {
        std::fputs(kGuiUsage, stdout);
        return 0;
    }
    if (options->version) {
        std::printf("kelvara %s\n", KELVARA_VERSION);
        return 0;
    }

    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvara"));
    SubstituteFonts();
    UseChineseUiFont();

    CKelvaraApp& app = theApp();
    if (!options->exeDir.empty()) {
        app.exeDir = options->exeDir;
    }
    app.StartUp();
    InstallQtTranslations(qapp, app.cfg);
    // The user's journal, shared with kelvaractl. A failure to write it is
    // said once in the window, then the writes go on unrecorded rather than
    // being refused. Never destroyed: a job the link's thread could not end
    // by the exit may still record its write.
    std::string journalNotice;
    static auto* const journal = new ChangeJournal(OpenJournalPath({}, app.exeDir, journalNotice));
    if (!journalNotice.empty()) {
        std::fprintf(stderr, "kelvara: %s\n", journalNotice.c_str());
    }
    journal->onFirstFailure = JournalFailureNotice();
    app.journal = journal;
    LoadPortsFile(app.exeDir / "ports.ini");
    for (const auto& [port, device] : options->ports) {
        SetPortDevice(port, device);
    }
    std::unique_ptr<DemoDrive> demo;
    if (options->demo) {
        ChooseDemoSelections(app);
        demo = DemoDrive::Start(app);
    }

    int status = 0;
    {
        MainWindow dlg;
        if (demo) {
            demo->AddMenu(&dlg);
        }
        SignalQuit quitSignal;
        QObject::connect(&quitSignal, &SignalQuit::QuitRequested, &dlg, [&dlg] {
            // Modal boxes first, so their loops end and "退出" can finish.
            while (QWidget* modal = QApplication::activeModalWidget()) {
                modal->close();
                if (QApplication::activeModalWidget() == modal) {
                    break;
                }
            }
            dlg.SetAskBeforeQuit(false);
            dlg.RunCommand(MainWindow::kCmdExit);
            QApplication::quit();
        });
        // Without a window manager (a bare X server) "maximised" means
        // nothing, so start at the screen's size as well.
        if (const QScreen* screen = dlg.screen()) {
            dlg.setGeometry(screen->availableGeometry());
        }
        dlg.showMaximized();
        if (options->exitWhenShown) {
            ReportFirstPaint(&dlg);
        }
        if (!options->screenshot.empty()) {
            TakeScreenshot(&dlg, *options);
        }
        if (!options->tourDir.empty() && demo) {
            demo->RunTour(&dlg, QString::fromStdString(options->tourDir));
        } else if (demo && options->screenshot.empty() && !options->exitWhenShown) {
            ConnectWhenShown(&dlg);
        }
        status = QApplication::exec();
        dlg.FinishLinkUse();
    }
    app.ShutDown();
    demo.reset();
    return status;
}

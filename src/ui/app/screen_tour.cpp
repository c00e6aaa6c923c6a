#include "ui/app/screen_tour.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPixmap>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "sim/sim_drive.h"
#include "ui/app/main_window.h"
#include "ui/cam/cam_page.h"
#include "ui/comm/comm_page.h"
#include "ui/tuning/spectrum_page.h"
#include "ui/waveform/waveform_page.h"
#include "ui/widgets/recording_prompter.h"

namespace {

struct Step {
    int delayMs;  // after the previous step
    std::function<void()> run;
};

// Runs the steps one after another on the GUI thread.
void RunSteps(QObject* owner, std::shared_ptr<std::vector<Step>> steps, std::size_t next = 0) {
    if (next >= steps->size()) {
        return;
    }
    QTimer::singleShot((*steps)[next].delayMs, owner, [owner, steps, next] {
        (*steps)[next].run();
        RunSteps(owner, steps, next + 1);
    });
}

template <class T>
T* Control(QWidget* page, int id) {
    return page->findChild<T*>(QString::number(id));
}

void Click(QWidget* page, int id) {
    if (auto* button = Control<QAbstractButton>(page, id)) {
        button->click();
    }
}

void Type(QWidget* page, int id, int value) {
    if (auto* edit = Control<QLineEdit>(page, id)) {
        edit->setText(QString::number(value));
    }
}

// Selects `row` of a channel list as a user's confirmed choice would.
void Choose(QWidget* page, int id, int row) {
    if (auto* combo = Control<QComboBox>(page, id)) {
        combo->setCurrentIndex(row);
        emit combo->activated(row);
    }
}

}  // namespace

void RunScreenTour(MainWindow* window, sim::SimDrive* drive, const QString& dir) {
    QDir().mkpath(dir);
    // File dialogs of the parameter page answer from here; nothing blocks.
    auto prompts = std::make_shared<RecordingPrompter>();
    const QString parameterFile = QDir(dir).filePath(QStringLiteral(".tour-parameters.dat"));
    auto save = [window, dir](const char* name) {
        const QString file = QDir(dir).filePath(QString::fromLatin1(name));
        if (!window->grab().save(file, "PNG", 9)) {
            std::fprintf(stderr, "kelvara: could not save %s\n", file.toLocal8Bit().constData());
        }
    };
    auto show = [window](int tab) { window->Tabs()->setCurrentIndex(tab); };
    QWidget* wave = window->Page(MainWindow::kWaveTab);
    QWidget* params = window->Page(MainWindow::kParamTab);

    auto steps = std::make_shared<std::vector<Step>>(std::vector<Step>{
        {300, [window] { window->Comm()->ToggleConnection(); }},
        {1500, [save] { save("page-comm.png"); }},
        {0, [show] { show(MainWindow::kStatusTab); }},
        {2000, [save] { save("page-status.png"); }},
        // A backup of the drive, then a JOG speed changed on the drive: the
        // loaded file shows the old value beside the drive's new one.
        {0, [show] { show(MainWindow::kParamTab); }},
        {800,
         [params, prompts, parameterFile, drive] {
             prompts->fileReplies.push_back(parameterFile);
             Click(params, 1202);
             drive->SetHolding(23, 500);
             prompts->fileReplies.push_back(parameterFile);
             Click(params, 1203);
         }},
        {2500, [save] { save("page-parameters.png"); }},
        // Speed, speed command, torque and following error over five seconds.
        {0, [show] { show(MainWindow::kWaveTab); }},
        {300,
         [wave] {
             const int rows[4] = {0, 1, 3, 6};
             const int units[4] = {250, 250, 300, 600};
             for (int k = 0; k < 4; ++k) {
                 Choose(wave, WaveformPage::kComboIds[k], rows[k]);
                 Type(wave, WaveformPage::kUnitsIds[k], units[k]);
             }
             Type(wave, WaveformPage::kPeriodId, 5);
             Click(wave, WaveformPage::kStartId);
         }},
        {6500, [save] { save("page-waveform.png"); }},
        {0, [wave] { Click(wave, WaveformPage::kStopId); }},
        {300, [show] { show(MainWindow::kCamTab); }},
        {300,
         [window] {
             auto* cam = static_cast<CamPage*>(window->Page(MainWindow::kCamTab));
             cam->BuildTable();
             cam->DrawCurve();
         }},
        {800, [save] { save("page-cam.png"); }},
        {0, [show] { show(MainWindow::kVibTab); }},
        {1200, [save] { save("page-vibration.png"); }},
        // The first notch on the 600 Hz resonance, set on the drive; the page
        // reads it when shown, then measures.
        {0,
         [drive] {
             drive->SetHolding(155, 1);
             drive->SetHolding(156, 600);
             drive->SetHolding(157, 5);
         }},
        {0, [show] { show(MainWindow::kSpectrumTab); }},
        {600,
         [window] {
             static_cast<SpectrumPage*>(window->Page(MainWindow::kSpectrumTab))->RequestSpectrum();
         }},
        {2000, [save] { save("page-spectrum.png"); }},
        // Holds the prompter to the end of the tour.
        {0,
         [window, prompts, parameterFile] {
             QFile::remove(parameterFile);
             window->RunCommand(MainWindow::kCmdExit);
             QApplication::quit();
         }},
    });
    RunSteps(window, steps);
}

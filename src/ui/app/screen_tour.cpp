#include "ui/app/screen_tour.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QTabWidget>
#include <QTableWidgetItem>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "graph/push_graph.h"
#include "sim/sim_drive.h"
#include "ui/app/alarm_pane.h"
#include "ui/app/demo_menu.h"
#include "ui/app/main_window.h"
#include "ui/cam/cam_page.h"
#include "ui/comm/comm_page.h"
#include "ui/params/param_group_page.h"
#include "ui/params/param_page.h"
#include "ui/params/parameter_grid.h"
#include "ui/tuning/spectrum_page.h"
#include "ui/waveform/scope_panel.h"
#include "ui/waveform/waveform_page.h"
#include "ui/widgets/recording_prompter.h"

namespace {

struct Step {
    int delayMs;  // after the previous step
    std::function<void()> run;
    std::function<bool()> ready = {};  // if set, also waited for (at most 10 s)
};

// Runs the steps one after another on the GUI thread.
void RunSteps(QObject* owner, std::shared_ptr<std::vector<Step>> steps, std::size_t next = 0,
              int waitedMs = 0) {
    if (next >= steps->size()) {
        return;
    }
    const Step& step = (*steps)[next];
    const int delay = waitedMs == 0 ? step.delayMs : 50;
    QTimer::singleShot(delay, owner, [owner, steps, next, waitedMs, delay] {
        const Step& s = (*steps)[next];
        if (s.ready && !s.ready() && waitedMs < 10000) {
            RunSteps(owner, steps, next, waitedMs + delay);
            return;
        }
        s.run();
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
        emit edit->textEdited(edit->text());
    }
}

// Selects `row` of a channel list as a user's confirmed choice would.
void Choose(QWidget* page, int id, int row) {
    if (auto* combo = Control<QComboBox>(page, id)) {
        combo->setCurrentIndex(row);
        emit combo->activated(row);
    }
}

// Types `value` into the drive value of a parameter group's row, as the user would.
void TypeIntoGrid(QWidget* params, int group, int row, int value) {
    ParameterGroupPage* page = static_cast<ParameterPage*>(params)->GroupPage(group);
    ParameterGrid* grid = page->Grid();
    QTableWidgetItem* item = grid->item(row, 2);
    if (item == nullptr) {
        return;
    }
    grid->SetFocusCell(row + 1, 2);  // below the header row
    grid->editItem(item);
    if (auto* editor = qobject_cast<QLineEdit*>(grid->OpenEditor())) {
        editor->setText(QString::number(value));
    }
    grid->EndEditing();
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
        // While the axis cruises, and after the page has polled it.
        {0, [show] { show(MainWindow::kStatusTab); }},
        {100, [] {},
         [drive] { return std::abs(static_cast<std::int16_t>(drive->Holding(2048))) > 900; }},
        {400, [save] { save("page-status.png"); }},
        // A backup of the drive, then the stiffness raised on the drive: the
        // loaded file shows the old value beside the drive's new one.
        {0, [show] { show(MainWindow::kParamTab); }},
        {800,
         [params, prompts, parameterFile] {
             prompts->fileReplies.push_back(parameterFile);
             Click(params, 1202);
         }},
        // Loaded once the backup is written and the page takes commands again.
        {300,
         [params, prompts, parameterFile] {
             prompts->fileReplies.push_back(parameterFile);
             Click(params, 1203);
         },
         [params] { return !static_cast<PageBase*>(params)->Busy(); }},
        // Typed into the grid, so the row is marked as written and not yet
        // stored, and its file value as differing.
        {300, [params] { TypeIntoGrid(params, 0, 7, 14); }},
        {1500, [save] { save("page-parameters.png"); }},
        // Speed, speed command, torque and following error over five seconds,
        // at the scale every channel starts with; then fitted, as the page
        // offers after a first recording, with the scope panel beside it.
        {0, [show] { show(MainWindow::kWaveTab); }},
        {300,
         [wave] {
             const int rows[4] = {0, 1, 3, 6};
             for (int k = 0; k < 4; ++k) {
                 Choose(wave, WaveformPage::kComboIds[k], rows[k]);
             }
             Type(wave, WaveformPage::kPeriodId, 5);
             Click(wave, WaveformPage::kStartId);
         }},
        {6000,
         [wave] {
             auto* page = static_cast<WaveformPage*>(wave);
             page->FitChannels();
             PushGraph* graph = page->Graph();
             const double t = graph->viewXMin + 0.3 * (graph->viewXMax - graph->viewXMin);
             page->Scope()->PlaceCursor(0, t);
             page->Scope()->PlaceCursor(1, t + 0.4 * (graph->viewXMax - graph->viewXMin));
             page->Scope()->ShowDocked();
         }},
        {500,
         [save, wave, dir] {
             save("page-waveform.png");
             // The picture the panel exports: grid with its labels, legend,
             // the recording's time and period.
             auto* page = static_cast<WaveformPage*>(wave);
             page->Scope()->ExportPng(QDir(dir).filePath(QStringLiteral("page-waveform-export.png")));
             page->Scope()->hide();
         }},
        {0, [wave] { Click(wave, WaveformPage::kStopId); }},
        {300, [show] { show(MainWindow::kCamTab); }},
        {300,
         [window] {
             auto* cam = static_cast<CamPage*>(window->Page(MainWindow::kCamTab));
             cam->BuildTable();
             // An S-shaped cam: dwell, rise, dwell.
             const int positions[6] = {0, 3000, 15000, 35000, 47000, 50000};
             ParameterGrid* grid = cam->Grid();
             for (int column = 0; column < 6; ++column) {
                 QTableWidgetItem* item = grid->item(1, column);
                 if (item == nullptr) {
                     continue;
                 }
                 grid->setCurrentItem(item);
                 grid->editItem(item);
                 if (auto* editor = qobject_cast<QLineEdit*>(grid->OpenEditor())) {
                     editor->setText(QString::number(positions[column]));
                 }
                 grid->EndEditing();
             }
             cam->DrawCurve();
         }},
        {800, [save] { save("page-cam.png"); }},
        // Input shaping on for two modes (frequency and damping × 65536).
        {0,
         [drive] {
             drive->SetHolding(165, 1);
             drive->SetHolding(166, 25);
             drive->SetHolding(167, 0);
             drive->SetHolding(168, 8192);
             drive->SetHolding(169, 40);
             drive->SetHolding(170, 0);
             drive->SetHolding(171, 4096);
         }},
        {0, [show] { show(MainWindow::kVibTab); }},
        {1200, [save] { save("page-vibration.png"); }},
        // The first notch on the 600 Hz resonance, set on the drive (30 % left
        // at its centre, so both resonances stay in sight); the page reads it
        // when shown, then measures.
        {0,
         [drive] {
             drive->SetHolding(155, 1);
             drive->SetHolding(156, 600);
             drive->SetHolding(157, 30);
         }},
        {0, [show] { show(MainWindow::kSpectrumTab); }},
        {600,
         [window] {
             static_cast<SpectrumPage*>(window->Page(MainWindow::kSpectrumTab))->RequestSpectrum();
         }},
        {2000, [save] { save("page-spectrum.png"); }},
        // An alarm, seen by the status page's poll, stays in the status bar
        // on every page.
        {0, [drive] { drive->SetAlarmCode(kDemoAlarmCode); }},
        {0, [show] { show(MainWindow::kStatusTab); }},
        {100, [] {}, [window] { return window->Alarm()->Shown().has_value(); }},
        {0, [show] { show(MainWindow::kParamTab); }},
        {1200, [save] { save("page-alarm.png"); }},
        {0, [drive] { drive->SetAlarmCode(0); }},
        // Holds the prompter to the end of the tour.
        {0,
         [window, prompts, parameterFile] {
             QFile::remove(parameterFile);
             // The tour's write stays unstored; no question at its end.
             window->SetAskBeforeQuit(false);
             window->RunCommand(MainWindow::kCmdExit);
             QApplication::quit();
         }},
    });
    RunSteps(window, steps);
}

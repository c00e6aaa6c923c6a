#include "ui/app/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <chrono>
#include <ctime>

#include "base/os_time.h"
#include "drive/app/change_journal.h"
#include "drive/app/kelvara_app.h"
#include "drive/app/status_bar_text.h"
#include "link/line_stats.h"
#include "ui/app/about_dialog.h"
#include "ui/app/alarm_dialog.h"
#include "ui/app/alarm_pane.h"
#include "ui/app/journal_dialog.h"
#include "ui/app/line_health_mark.h"
#include "ui/app/traffic_monitor_dialog.h"
#include "ui/app/unstored_notice.h"
#include "ui/cam/cam_page.h"
#include "ui/comm/comm_page.h"
#include "ui/params/param_page.h"
#include "ui/params/unstored_now.h"
#include "ui/status/status_page.h"
#include "ui/tuning/residual_source.h"
#include "ui/tuning/spectrum_page.h"
#include "ui/tuning/vibration_page.h"
#include "ui/waveform/waveform_page.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/link_jobs.h"
#include "ui/widgets/prompter.h"
#include "ui/widgets/qt_text.h"

namespace {

constexpr int kTickMs = 500;
constexpr int kLinkPauseMs = 75;
constexpr int kLinkAttempts = 3;
constexpr int kHealthWarningMs = 30000;
// The maker's status pane, when no line warning stands in it.
const QString kMakerPaneText = QStringLiteral("Ostrel");

QString ScreenText(int n) {
    return QString::fromStdU16String(theApp().cfg.GetShowScreenText(n));
}

QPixmap IconPixmap(int id) {
    return QPixmap(QStringLiteral(":/icons/%1.png").arg(id))
        .scaled(20, 20, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// Menu command -> tab for the page commands.
int TabForCommand(int command) {
    switch (command) {
        case MainWindow::kCmdStatus:
            return MainWindow::kStatusTab;
        case MainWindow::kCmdParams:
            return MainWindow::kParamTab;
        case MainWindow::kCmdWave:
            return MainWindow::kWaveTab;
        case MainWindow::kCmdCam:
            return MainWindow::kCamTab;
        case MainWindow::kCmdVib:
            return MainWindow::kVibTab;
        case MainWindow::kCmdSpectrum:
            return MainWindow::kSpectrumTab;
        default:
            return -1;
    }
}

}  // namespace

static void InitIconResources() {
    Q_INIT_RESOURCE(kelvara);
}

MainWindow::MainWindow(QWidget* parent) : PageBase(parent) {
    InitIconResources();
    SetDesignSize(341, 212);
    SetFullScreenStart(false);
    AddLayout(1000, 3, 0, 336, 205);

    setWindowIcon(QIcon(QStringLiteral(":/icons/139.png")));
    openDocument_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("1000"));
    tabs_->setDocumentMode(false);

    // Created in this order; tab order puts the communication page first.
    commPage_ = new CommPage;
    pages_[kCommTab] = commPage_;
    pages_[kStatusTab] = new StatusPage;
    auto* paramPage = new ParameterPage;
    pages_[kParamTab] = paramPage;
    // The out-of-range report asks this window to destroy it when closed.
    connect(paramPage, &ParameterPage::outOfRangeDialogCloseRequested, this,
            [paramPage] { paramPage->DestroyOutOfRangeDialog(); });
    pages_[kWaveTab] = new WaveformPage;
    pages_[kCamTab] = new CamPage;
    auto* vibration = new VibrationPage;
    pages_[kVibTab] = vibration;
    vibration->SetRecordingSource([this](int channel) {
        return RecordedRunOf(*static_cast<WaveformPage*>(pages_[kWaveTab]), channel);
    });
    pages_[kSpectrumTab] = new SpectrumPage;
    const QString titles[kTabCount] = {
        QStringLiteral("【通讯连接】"),
        ScreenText(1),
        ScreenText(2),
        ScreenText(3),
        ScreenText(4),
        QStringLiteral("【振动抑制】"),
        QStringLiteral("【FFt频谱】"),
    };
    for (int t = 0; t < kTabCount; ++t) {
        tabs_->addTab(pages_[static_cast<std::size_t>(t)], titles[t]);
    }
    tabs_->setCurrentIndex(kCommTab);
    connect(tabs_, &QTabWidget::currentChanged, this, &MainWindow::OnTabChanged);

    setWindowTitle(ScreenText(0));

    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("1003"));
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &MainWindow::OnTimer);
    pauseTimer_ = new QTimer(this);
    pauseTimer_->setSingleShot(true);
    connect(pauseTimer_, &QTimer::timeout, this, &MainWindow::OnPauseDone);
    timer_->start(kTickMs);

    CreateMenu();
    SetMarks(false);
    CreateStatusBar();
    shownConnected_ = theApp().connected == 1;
    shownLinkSerial_ = theApp().linkSerial;

    commPage_->SetBeforeDisconnect([this] { FinishLinkUse(); });
    commPage_->SetDisconnectGate(
        [this](std::function<void()> go) { AskBeforeClosingLink(this, false, std::move(go)); });
    connect(commPage_, &CommPage::MarksChanged, this, [this](bool) { FollowLinkState(); });

    initialised_ = true;
    setMinimumSize(1100, 700);
    resize(1100, 700);
    LayOutBars();
}

MainWindow::~MainWindow() {
    timer_->stop();
    pauseTimer_->stop();
}

void MainWindow::CreateMenu() {
    menuBar_ = new QMenuBar(this);
    menuBar_->setObjectName(QStringLiteral("148"));
    menuBar_->setNativeMenuBar(false);
    auto add = [this](QMenu* menu, int id, const QString& text, bool checkable = false) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QString::number(id));
        a->setCheckable(checkable);
        connect(a, &QAction::triggered, this, [this, a, id] {
            // Choosing a checkable item flips its mark before we see it; the
            // marks show the link and only the connect commands set them (a
            // refused disconnect must leave them as they were).
            if (a->isCheckable()) {
                a->setChecked(!a->isChecked());
            }
            RunCommand(id);
        });
    };
    QMenu* file = menuBar_->addMenu(QStringLiteral("文件"));
    add(file, kCmdConnect, QStringLiteral("连接伺服"), true);
    add(file, kCmdDisconnect, QStringLiteral("断开伺服"), true);
    file->addSeparator();
    add(file, kCmdExit, QStringLiteral("退出"));
    QMenu* pages = menuBar_->addMenu(QStringLiteral("功能"));
    add(pages, kCmdStatus, QStringLiteral("状态监控"));
    add(pages, kCmdParams, QStringLiteral("驱动参数"));
    add(pages, kCmdWave, QStringLiteral("波形调试"));
    add(pages, kCmdCam, QStringLiteral("电子凸轮"));
    add(pages, kCmdVib, QStringLiteral("振动抑制"));
    add(pages, kCmdSpectrum, QStringLiteral("FFT频谱"));
    pages->addSeparator();
    add(pages, kCmdJournal, QStringLiteral("修改记录"));
    add(pages, kCmdAlarms, QStringLiteral("报警记录"));
    TrafficMonitorDialog::AddMenuEntry(pages, this);
    QMenu* help = menuBar_->addMenu(QStringLiteral("帮助"));
    add(help, kCmdManualTool, QStringLiteral("Ostrel伺服上位机使用说明书"));
    add(help, kCmdManualDrive, QStringLiteral("Quorin系列伺服说明书"));
    help->addSeparator();
    add(help, kCmdAbout, QStringLiteral("关于Kelvara"));
}

void MainWindow::CreateStatusBar() {
    statusBar_ = new QStatusBar(this);
    statusBar_->setSizeGripEnabled(false);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(15);
    font.setWeight(QFont::Normal);
    statusBar_->setFont(font);
    statusBar_->setStyleSheet(QStringLiteral("QStatusBar::item { border: none; }"));
    for (int i = 0; i < 4; ++i) {
        // The maker's pane also carries the line's warning, cut to its width.
        auto* pane = i == 2 ? new ElidedLabel(statusBar_) : new QLabel(statusBar_);
        pane->setObjectName(QString::number(1001 + i));
        pane->setFont(font);
        if (i > 0) {
            pane->setFrameShape(QFrame::Panel);
            pane->setFrameShadow(QFrame::Sunken);
        }
        statusBar_->addWidget(pane);
        panes_[static_cast<std::size_t>(i)] = pane;
    }
    panes_[0]->setFixedWidth(24);
    panes_[0]->setAlignment(Qt::AlignCenter);
    panes_[1]->setText(ScreenText(66));
    panes_[2]->setText(kMakerPaneText);
    statusIcon_ =
        theApp().connected == 1 ? statusbar::kIconConnected : statusbar::kIconDisconnected;
    panes_[0]->setPixmap(IconPixmap(statusIcon_));
    panes_[0]->setProperty("iconId", statusIcon_);
    // Writes not stored permanently, after the link's pane while there are any.
    unstored_ = new UnstoredNotice(statusBar_);
    unstored_->setFont(font);
    statusBar_->insertWidget(2, unstored_);
    connect(unstored_, &UnstoredNotice::VisibilityChanged, this, &MainWindow::LayOutBars);
    // The drive's alarm, first in the bar while there is one, fed by every
    // read of the alarm code.
    alarmPane_ = new AlarmPane(statusBar_);
    alarmPane_->setFont(font);
    statusBar_->insertWidget(0, alarmPane_);
    connect(alarmPane_, &AlarmPane::Clicked, this, [this] { ShowPageFromMenu(kStatusTab); });
    connect(alarmPane_, &AlarmPane::VisibilityChanged, this, &MainWindow::LayOutBars);
    connect(static_cast<StatusPage*>(pages_[kStatusTab]), &StatusPage::AlarmRead, alarmPane_,
            &AlarmPane::Seen);
    // The line's health: a mark at the right end, and its warning shown once
    // for a while in the maker's pane, cause first, the whole text in its
    // tooltip. A temporary message of the bar would hide every pane, the link
    // state among them, just when the line is poor.
    healthMark_ = new LineHealthMark(statusBar_);
    statusBar_->addPermanentWidget(healthMark_);
    warningTimer_ = new QTimer(this);
    warningTimer_->setSingleShot(true);
    connect(warningTimer_, &QTimer::timeout, this, [this] { ShowLineWarning(QString()); });
    connect(healthMark_, &LineHealthMark::Warning, this, [this](const QString& text) {
        ShowLineWarning(text);
        warningTimer_->start(kHealthWarningMs);
    });
}

QAction* MainWindow::Action(int command) const {
    return menuBar_->findChild<QAction*>(QString::number(command));
}

int MainWindow::SelectedTab() const {
    return tabs_->currentIndex();
}

QString MainWindow::StatusLinkText() const {
    return panes_[1]->text();
}

QRect MainWindow::ClientArea() const {
    const int top = menuBar_ != nullptr ? menuBar_->sizeHint().height() : 0;
    return rect().adjusted(0, top, 0, 0);
}

void MainWindow::LayOutBars() {
    if (menuBar_ == nullptr || statusBar_ == nullptr) {
        return;
    }
    menuBar_->setGeometry(0, 0, width(), menuBar_->sizeHint().height());
    const int clientWidth = width();
    if (initialised_) {
        const auto w = statusbar::Widths(clientWidth);
        // The alarm and the unstored count, while shown, take their room from
        // the link's pane and then the maker's, which have room to spare, each
        // down to its own text.
        int extra = 0;
        for (const QWidget* pane :
             {static_cast<QWidget*>(alarmPane_), static_cast<QWidget*>(unstored_)}) {
            if (pane->isVisible()) {
                extra += pane->width() + statusBar_->layout()->spacing();
            }
        }
        const auto narrowed = [&extra](QLabel* pane, int wide) {
            const int text = pane->fontMetrics().horizontalAdvance(pane->text()) + 12;
            const int width = std::max(std::min(wide, text), wide - extra);
            extra -= wide - width;
            return width;
        };
        const int shown = extra;
        const int link = narrowed(panes_[1], w.link);
        const int maker = narrowed(panes_[2], w.maker);
        panes_[1]->setFixedWidth(link);
        panes_[2]->setFixedWidth(maker);
        // The four widths add up to more than the window; the last pane
        // takes what is left rather than pushing past the edge.
        const int used = 24 + link + maker + healthMark_->width() + shown +
                         5 * statusBar_->layout()->spacing() + 8;
        panes_[3]->setFixedWidth(std::max(0, std::min(w.clock, clientWidth - used)));
    }
    // The tab control's table leaves 7/212 of the client height below it,
    // at least 23 pixels from the minimum size up: the bar fits there.
    constexpr int kBarHeight = 22;
    statusBar_->setGeometry(0, height() - kBarHeight, width(), kBarHeight);
    statusBar_->raise();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    PageBase::resizeEvent(event);
    LayOutBars();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (askBeforeQuit_ && !UnstoredParametersNow().empty()) {
        // Asked once; the close comes again, queued, when the user goes on.
        event->ignore();
        AskBeforeClosingLink(this, true, [this] {
            askBeforeQuit_ = false;
            QTimer::singleShot(0, this, [this] { close(); });
        });
        return;
    }
    closed_ = true;  // an answer still on its way must not start the tick again
    timer_->stop();
    pauseTimer_->stop();
    event->accept();
}

void MainWindow::SetMarks(bool connected) {
    Action(kCmdConnect)->setChecked(connected);
    Action(kCmdDisconnect)->setChecked(!connected);
}

void MainWindow::FollowLinkState() {
    const CKelvaraApp& app = theApp();
    const bool connected = app.connected == 1;
    SetMarks(connected);
    // The line's health is about the link shown: what a scan, a probe or an
    // earlier link counted says nothing about this one.
    const unsigned serial = app.linkSerial;
    if (connected != shownConnected_ || serial != shownLinkSerial_) {
        shownConnected_ = connected;
        shownLinkSerial_ = serial;
        healthMark_->StartOver();
    }
}

void MainWindow::EnterPageOf(int tab) {
    emit PageNotified(tab, true);
    Page(tab)->EnterPage();
}

void MainWindow::LeavePageOf(int tab) {
    emit PageNotified(tab, false);
    Page(tab)->LeavePage();
}

void MainWindow::OnTabChanged(int tab) {
    if (switchingByMenu_ || tab < 0) {
        return;
    }
    // Every other page is told it is hidden, also those that already were:
    // LeavePage does nothing on a page that is not active.
    for (int t = 0; t < kTabCount; ++t) {
        if (t != tab) {
            LeavePageOf(t);
        }
    }
    EnterPageOf(tab);
}

void MainWindow::ShowPageFromMenu(int tab) {
    const int current = SelectedTab();
    if (tab == current) {
        return;
    }
    LeavePageOf(current);
    switchingByMenu_ = true;
    tabs_->setCurrentIndex(tab);
    switchingByMenu_ = false;
    EnterPageOf(tab);
    if (tab == kVibTab || tab == kSpectrumTab) {
        if (QWidget* c = Page(tab)->Control(1401)) {
            c->setFocus();
        }
    }
}

void MainWindow::RunCommand(int command) {
    const int tab = TabForCommand(command);
    if (tab >= 0) {
        ShowPageFromMenu(tab);
        return;
    }
    switch (command) {
        case kCmdConnect:
            MenuConnect();
            break;
        case kCmdDisconnect:
            MenuDisconnect();
            break;
        case kCmdExit:
            close();
            break;
        case kCmdManualTool:
        case kCmdManualDrive:
            OpenManual(command);
            break;
        case kCmdAbout:
            ShowAbout();
            break;
        case kCmdJournal:
            ShowJournalWindow(this, journal_);
            break;
        case kCmdAlarms:
            ShowAlarmHistory(this, alarms_);
            break;
        default:
            break;
    }
}

void MainWindow::MenuConnect() {
    // The page shown once the attempt is over is the one told.
    commPage_->MenuConnect([this] {
        switch (SelectedTab()) {
            case kStatusTab:
            case kParamTab:
            case kSpectrumTab:
                EnterPageOf(SelectedTab());
                break;
            case kWaveTab:
            case kVibTab:
                Page(SelectedTab())->OnMenuConnect();
                break;
            default:
                break;
        }
    });
}

void MainWindow::MenuDisconnect() {
    const int tab = SelectedTab();
    if (tab == kWaveTab || tab == kSpectrumTab) {
        ThePrompter().Message(QStringLiteral("当前页面不支持此菜单项"));
        return;
    }
    commPage_->MenuDisconnect();
}

void MainWindow::ShowAbout() {
    auto* about = new AboutDialog(this);
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->open();
}

void MainWindow::OpenManual(int command) {
    const QString name = command == kCmdManualTool
                             ? QStringLiteral("Ostrel伺服上位机使用说明书.pdf")
                             : QStringLiteral("Quorin系列伺服说明书.pdf");
    const QDir dir(FromFsPath(theApp().exeDir));
    const QString path = dir.filePath(QStringLiteral("帮助文档/") + name);
    // A missing file would only fail later inside the viewer, unseen.
    const bool ok =
        QFileInfo(path).isFile() && openDocument_ && openDocument_(QUrl::fromLocalFile(path));
    if (!ok) {
        // The file it looked for, so the user knows what to put where.
        ThePrompter().Message(QStringLiteral("打开文档失败!\n") + QDir::toNativeSeparators(path),
                              QStringLiteral("信息提示"), PromptIcon::Information);
    }
}

void MainWindow::FinishLinkUse() {
    for (PageBase* p : pages_) {
        p->FinishLinkUse();
    }
}

bool MainWindow::LinkCheckWanted() const {
    const int tab = SelectedTab();
    return theApp().connected == 1 && (tab == kCommTab || tab == kCamTab || tab == kVibTab);
}

void MainWindow::OnTimer() {
    timer_->stop();
    linkAttempts_ = 0;
    if (LinkCheckWanted()) {
        TryLink();
    } else {
        FinishTick();
    }
}

// The pauses between attempts run as a timer and the read itself on the link
// thread, so the window keeps painting; the tick ends (and the next is
// scheduled) only after the last attempt.
void MainWindow::TryLink() {
    if (!LinkCheckWanted()) {
        FinishTick();  // disconnected or switched away meanwhile
        return;
    }
    if (linkAttempts_ > 0) {
        CountRetry();
    }
    const bool queued = PostLinkJob(
        this, LinkOwner::Priority::Background,
        [](LinkPort*& port) {
            std::uint16_t value = 0;
            return ReadRegisters(port, 0, 1, &value) == 1;
        },
        [this](bool answered) { LinkChecked(answered); }, "link check",
        // Dropped by a disconnect or a stop: the tick ends as without a link.
        [this] { FinishTick(); });
    if (!queued) {
        FinishTick();
    }
}

void MainWindow::LinkChecked(bool answered) {
    if (!LinkCheckWanted()) {
        FinishTick();  // the answer is about a link or page no longer shown
        return;
    }
    if (answered) {
        theApp().commError = 0;
        FinishTick();
        return;
    }
    ++linkAttempts_;
    if (linkAttempts_ >= kLinkAttempts) {
        theApp().commError = 1;
    }
    pauseTimer_->start(kLinkPauseMs);  // the pause also follows the last failure
}

void MainWindow::OnPauseDone() {
    if (linkAttempts_ >= kLinkAttempts) {
        FinishTick();
    } else {
        TryLink();
    }
}

void MainWindow::FinishTick() {
    RefreshStatusBar();
    if (!closed_) {
        timer_->start(kTickMs);
    }
}

void MainWindow::ShowLineWarning(const QString& text) {
    auto* pane = static_cast<ElidedLabel*>(panes_[2]);
    if (text.isEmpty()) {
        pane->setText(kMakerPaneText);
        pane->setToolTip(QString());
        return;
    }
    pane->SetFullText(text);
}

void MainWindow::RefreshStatusBar() {
    FollowLinkState();
    const CKelvaraApp& app = theApp();
    if (app.connected == 0) {
        alarmPane_->LinkClosed();
    }
    unstored_->Refresh();
    const int icon = statusbar::LinkIcon(app);
    if (icon != statusIcon_) {
        statusIcon_ = icon;
        panes_[0]->setPixmap(IconPixmap(icon));
    }
    panes_[0]->setProperty("iconId", icon);
    panes_[1]->setText(QString::fromStdU16String(statusbar::LinkText(app)));
    if (!warningTimer_->isActive()) {
        panes_[2]->setText(kMakerPaneText);
    }
    panes_[3]->setText(
        QString::fromStdU16String(statusbar::DateTimeText(LocalCalendarTime(std::time(nullptr)))));
}

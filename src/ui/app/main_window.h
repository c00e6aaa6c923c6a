#pragma once
// MainWindow: the program's only top-level window. It hosts the seven pages
// in a tab control, the menu, the status bar and the 500 ms link check, and
// tells a page EnterPage when it becomes the visible tab and LeavePage when
// it is hidden.

#include <QUrl>
#include <array>
#include <functional>

#include "ui/widgets/page_base.h"

class AlarmDialog;
class AlarmPane;
class JournalDialog;
class UnstoredNotice;
class LineHealthMark;
class QAction;
class QLabel;
class QMenuBar;
class QStatusBar;
class QTabWidget;
class QTimer;
class StatusPage;
class ParameterPage;
class WaveformPage;
class CamPage;
class VibrationPage;
class CommPage;
class SpectrumPage;

class MainWindow : public PageBase {
    Q_OBJECT
public:
    // Tab indexes.
    enum Tab { kCommTab, kStatusTab, kParamTab, kWaveTab, kCamTab, kVibTab, kSpectrumTab };
    static constexpr int kTabCount = 7;

    // Menu command ids (each QAction's objectName).
    enum Command {
        kCmdConnect = 32777,
        kCmdDisconnect = 32778,
        kCmdExit = 32779,
        kCmdStatus = 32783,
        kCmdParams = 32791,
        kCmdWave = 32792,
        kCmdCam = 32794,
        kCmdVib = 32829,
        kCmdSpectrum = 32830,
        kCmdManualTool = 32798,
        kCmdManualDrive = 32799,
        kCmdAbout = 32800,
        kCmdJournal = 32831,  // "修改记录", after the pages in "功能"
        kCmdAlarms = 32832,   // "报警记录", beside it
    };

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    QTabWidget* Tabs() const { return tabs_; }
    QMenuBar* MenuBar() const { return menuBar_; }
    PageBase* Page(int tab) const { return pages_.at(static_cast<std::size_t>(tab)); }
    CommPage* Comm() const { return commPage_; }
    int SelectedTab() const;
    QAction* Action(int command) const;

    // Runs a menu command as if it was chosen.
    void RunCommand(int command);

    // Refreshes the status bar from the application state (the end of a tick).
    void RefreshStatusBar();
    // The line's warning in the maker's pane; empty: the maker's name again.
    void ShowLineWarning(const QString& text);
    int StatusIcon() const { return statusIcon_; }
    LineHealthMark* HealthMark() const { return healthMark_; }
    AlarmPane* Alarm() const { return alarmPane_; }
    UnstoredNotice* Unstored() const { return unstored_; }
    // A quit asked by a signal (Ctrl-C, logout) does not wait for questions.
    void SetAskBeforeQuit(bool ask) { askBeforeQuit_ = ask; }
    QString StatusLinkText() const;

    // Opens a manual; the default asks the desktop's viewer (never a shell).
    void SetDocumentOpener(std::function<bool(const QUrl&)> open) {
        openDocument_ = std::move(open);
    }
    // Lets every page finish its transfers before the link is closed.
    void FinishLinkUse() override;

signals:
    // Every EnterPage (entered = true) and LeavePage the window calls, in order.
    void PageNotified(int tab, bool entered);

protected:
    QRect ClientArea() const override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateMenu();
    void CreateStatusBar();
    void LayOutBars();
    void SetMarks(bool connected);
    // The menu's marks and the line-health mark follow the link's real state.
    void FollowLinkState();
    void EnterPageOf(int tab);
    void LeavePageOf(int tab);
    void OnTabChanged(int tab);
    void ShowPageFromMenu(int tab);
    void MenuConnect();
    void MenuDisconnect();
    void ShowAbout();
    void OpenManual(int command);
    // The link check: one attempt, then a pause and the next, then the bar.
    void OnTimer();
    void TryLink();
    void LinkChecked(bool answered);
    void OnPauseDone();
    void FinishTick();
    bool LinkCheckWanted() const;

    QMenuBar* menuBar_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    std::array<QLabel*, 4> panes_{};
    LineHealthMark* healthMark_ = nullptr;
    QTimer* warningTimer_ = nullptr;
    std::array<PageBase*, kTabCount> pages_{};
    CommPage* commPage_ = nullptr;
    QTimer* timer_ = nullptr;
    QTimer* pauseTimer_ = nullptr;
    int linkAttempts_ = 0;
    int statusIcon_ = 0;
    bool switchingByMenu_ = false;
    bool initialised_ = false;
    bool closed_ = false;
    bool shownConnected_ = false;
    unsigned shownLinkSerial_ = 0;
    std::function<bool(const QUrl&)> openDocument_;
    JournalDialog* journal_ = nullptr;
    AlarmPane* alarmPane_ = nullptr;
    AlarmDialog* alarms_ = nullptr;
    UnstoredNotice* unstored_ = nullptr;
    bool askBeforeQuit_ = true;
};

#include "ui/params/param_page.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <algorithm>
#include <ctime>
#include <utility>

#include "drive/app/change_journal.h"
#include "drive/app/kelvara_app.h"
#include "drive/params/param_commands.h"
#include "drive/params/param_rules.h"
#include "drive/params/parameter_file.h"
#include "ui/params/out_of_range_dialog.h"
#include "ui/params/param_group_page.h"
#include "ui/params/param_marks.h"
#include "ui/params/param_search_box.h"
#include "ui/params/parameter_grid.h"
#include "ui/widgets/link_jobs.h"
#include "ui/widgets/prompter.h"
#include "ui/widgets/qt_text.h"

namespace {

// Show Screen texts of the page's own messages.
constexpr int kNoLinkText = 68;
constexpr int kNoFileLoadedText = 95;

const QString kFileFilter = QStringLiteral("(*.dat)");
const QString kFileSuffix = QStringLiteral("dat");

QString ScreenText(int n) {
    return QString::fromStdU16String(theApp().cfg.GetShowScreenText(n));
}

}  // namespace

ParameterPage::ParameterPage(QWidget* parent) : PageBase(parent) {
    SetDesignSize(424, 292);
    SetFullScreenStart(false);

    auto* box = new QGroupBox(QStringLiteral("驱动参数管理"), this);
    AddControl(box, 1200, 3, 4, 418, 44);
    // One row per button. The last field is the coordinate that varies: the first table uses it as
    // the x position, the tools table further down as the y position.
    struct Button {
        int id;
        const char16_t* caption;
        void (ParameterPage::*handler)();
        int x;
    };
    const Button buttons[] = {
        {1202, u"备份文件", &ParameterPage::OnBackup, 13},
        {1203, u"加载文件", &ParameterPage::OnLoadFile, 93},
        {1204, u"导入文件数据", &ParameterPage::OnImport, 173},
        {1205, u"恢复出厂值", &ParameterPage::OnRestoreFactory, 253},
        {1206, u"固化驱动器参数", &ParameterPage::OnStorePermanently, 333},
    };
    for (const Button& b : buttons) {
        auto* button = new QPushButton(QString::fromUtf16(b.caption), this);
        AddControl(button, b.id, b.x, 22, 68, 21);
        connect(button, &QPushButton::clicked, this, b.handler);
    }
    // The backup button's table rectangle differs a little from its resource one.
    AddLayout(1202, 10, 20, 68, 21);

    // The search field sits above the group tabs; its result list takes the
    // tabs' place while it holds text.
    auto* searchField = new QLineEdit(this);
    AddControl(searchField, 1210, 3, 52, 140, 12);
    // Beside it, what the last write or file command came to.
    statusLine_ = new QLabel(this);
    statusLine_->setObjectName(QStringLiteral("paramStatusLine"));
    statusLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    AddControl(statusLine_, 1217, 147, 52, 156, 12);
    auto* results = new QListWidget(this);
    AddControl(results, 1211, 3, 66, 300, 214);
    search_ = new ParameterSearchBox(searchField, results, this);
    connect(search_, &ParameterSearchBox::searchingChanged, this,
            &ParameterPage::ShowSearchResults);
    connect(search_, &ParameterSearchBox::rowPicked, this, &ParameterPage::JumpTo);
    tabs_ = new QTabWidget(this);
    // The same rectangle as the result list above. ShowSearchResults shows one and hides the
    // other, so a change to one rectangle has to be made to both.
    AddControl(tabs_, 1000, 3, 66, 300, 214);
    auto* label = new QLabel(QStringLiteral("参 数 说 明:"), this);
    AddControl(label, 1207, 308, 52, 113, 10);
    remarkBox_ = new QPlainTextEdit(this);
    remarkBox_->setReadOnly(true);
    AddControl(remarkBox_, 1208, 308, 64, 113, 134);
    reportRemark_ = new QLineEdit(this);
    reportRemark_->setPlaceholderText(QStringLiteral("报告备注"));
    AddControl(reportRemark_, 1216, 308, 202, 113, 13);
    // Taken when the page is built, so the report's journal starts here and not when a link is
    // opened.
    sessionStart_ = static_cast<long long>(std::time(nullptr));
    const Button tools[] = {
        {1212, u"比较差异", &ParameterPage::OnCompare, 218},
        {1213, u"恢复快照", &ParameterPage::OnRestoreSnapshotList, 234},
        {1214, u"导出CSV", &ParameterPage::OnExportCsv, 250},
        {1215, u"调试报告", &ParameterPage::OnReport, 266},
    };
    // Here b.x is handed over as y: 218, 234, 250 and 266 are 16 apart, which leaves a gap of 2
    // between buttons 14 high.
    for (const Button& b : tools) {
        auto* button = new QPushButton(QString::fromUtf16(b.caption), this);
        AddControl(button, b.id, 308, b.x, 113, 14);
        connect(button, &QPushButton::clicked, this, b.handler);
    }
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    AddControl(progress_, 1209, 1, 284, 423, 7);

    static constexpr const char16_t* kTabs[] = {u"P0-XX", u"P1-XX", u"P2-XX", u"P3-XX", u"P4-XX"};
    // The pages are made without a parent; addTab below gives them to the tab widget, which then
    // owns them. The array has to be full before UpdateLegend and UpdateRemarkBox run, as both use
    // its pointers without a null test.
    for (std::size_t group = 0; group < pages_.size(); ++group)
        pages_[group] = new ParameterGroupPage(static_cast<int>(group));
    for (int g = 0; g < 5; ++g) {
        tabs_->addTab(pages_[static_cast<std::size_t>(g)], QString::fromUtf16(kTabs[g]));
        connect(pages_[static_cast<std::size_t>(g)], &ParameterGroupPage::focusCellChanged, this,
                &ParameterPage::UpdateRemarkBox);
    }
    tabs_->setCurrentIndex(0);
    legend_ = new QLabel(tabs_);
    legend_->setObjectName(QStringLiteral("paramLegend"));
    legend_->setTextFormat(Qt::RichText);
    tabs_->setCornerWidget(legend_, Qt::TopRightCorner);
    for (ParameterGroupPage* group : pages_) {
        connect(group, &ParameterGroupPage::marksChanged, this, &ParameterPage::UpdateLegend);
        connect(group, &ParameterGroupPage::cellWriteReported, this, &ParameterPage::SayStatus);
    }
    UpdateLegend();
    // Connected after the tabs are added, because a QTabWidget already emits currentChanged for
    // its first tab. Connected earlier, building the page would activate a group; as it stands the
    // first activation is left to EnterPage.
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        DeactivateGroups();
        ActivateGroup(index);
    });
    UpdateRemarkBox();
}

// The report's parent is the main window, not this page, so destroying the page would not take it
// along.
ParameterPage::~ParameterPage() {
    DestroyOutOfRangeDialog();
}

// Coming back activates the tab that was showing before, which reads its group again when there is
// a link (P0 to P3) and restarts the timer that LeavePage stopped.
void ParameterPage::EnterPage() {
    ActivateGroup(CurrentGroup());
    if (auto* b = ControlAs<QPushButton>(1203)) {
        b->setFocus();
    }
}

void ParameterPage::LeavePage() {
    DeactivateGroups();
}

int ParameterPage::CurrentGroup() const {
    // currentIndex() is -1 while a tab widget has no tabs; the clamp turns that into 0, so callers
    // can use the result as an index into pages_.
    return std::clamp(tabs_->currentIndex(), 0, 4);
}

// Null outside 0 to 4. Callers that pass CurrentGroup() skip the null test because its range is
// already clamped.
ParameterGroupPage* ParameterPage::GroupPage(int group) const {
    return group >= 0 && group < 5 ? pages_[static_cast<std::size_t>(group)] : nullptr;
}

void ParameterPage::ActivateGroup(int group) {
    ParameterGroupPage* page = GroupPage(group);
    if (page == nullptr) {
        return;
    }
    // The job keeps this number and compares it when the answer arrives. Say P1 is activated as 5
    // and the user then picks P3: the tab handler's DeactivateGroups makes it 6 and ActivateGroup
    // 7. P1's answer finds 5 against 7 and is dropped, while P3's finds 7 and is shown.
    const int activation = ++activation_;
    // P4 is not read here: its first read comes with its timer. Without a
    // link the read fails at once and the grid shows that now.
    if (group < 4 && theApp().connected != 0) {
        PostLinkJob(
            this, LinkOwner::Priority::User,
            [group](LinkPort*&) {
                // Neither this text nor the returned bool is used by the page: the group is shown
                // after a failed read as well.
                std::u16string discarded;
                return theApp().ReadParameterGroup(group, discarded);
            },
            [this, group, activation](bool) {
                // Another tab, or the page left, while the group was read.
                if (activation == activation_) {
                    ShowActivatedGroup(group);
                }
            });
        return;
    }
    ShowActivatedGroup(group);
}

// Reached directly, or from the read's answer. The group must be 0 to 4: the page pointer is used
// untested, since ActivateGroup has already turned other numbers away.
void ParameterPage::ShowActivatedGroup(int group) {
    ParameterGroupPage* page = GroupPage(group);
    page->RefreshGroupGrid();
    page->StartRefreshTimer();
    UpdateRemarkBox();

    const auto& list = page->OutOfRangeList();
    // Three cases: an empty list removes an open report, a report already open gets the new
    // messages in place, and otherwise one is created. Updating in place keeps the window where
    // the user has moved it.
    if (list.empty()) {
        DestroyOutOfRangeDialog();
        return;
    }
    if (outOfRangeDialog_ != nullptr) {
        outOfRangeDialog_->UpdateMessages(list);
        return;
    }
    // A window of its own, owned by the main window.
    outOfRangeDialog_ = new OutOfRangeDialog(list, window());
    outOfRangeDialog_->setWindowFlag(Qt::Dialog);
    // Queued because the answer to this signal is DestroyOutOfRangeDialog, which deletes the
    // sender. A direct call could delete the dialog while its own handler is still running.
    connect(outOfRangeDialog_, &OutOfRangeDialog::closeRequested, this,
            &ParameterPage::outOfRangeDialogCloseRequested, Qt::QueuedConnection);
    outOfRangeDialog_->show();
    // Half the difference in size, but not below 0: a page 800 wide and a report 300 wide give
    // 250, a report wider than the page gives 0.
    outOfRangeDialog_->move(std::max((width() - outOfRangeDialog_->width()) / 2, 0),
                            std::max((height() - outOfRangeDialog_->height()) / 2, 0));
}

void ParameterPage::DeactivateGroups() {
    // Makes a group read that is still under way out of date. Without this its answer would come
    // after the timers were stopped and start one again on a page that has been left.
    ++activation_;
    for (ParameterGroupPage* page : pages_) {
        if (page->TimerRunning()) {
            page->StopRefreshTimer();
        }
    }
}

void ParameterPage::DestroyOutOfRangeDialog() {
    delete outOfRangeDialog_;
    outOfRangeDialog_ = nullptr;
}

// Shows the remark of the focused row in the current tab, whichever group page sent the signal.
// FocusRow counts from 1 and RemarkBoxText from 0, so focus row 1 asks for row 0, and a focus row
// below 1 empties the box.
void ParameterPage::UpdateRemarkBox() {
    ParameterGroupPage* page = GroupPage(CurrentGroup());
    const int row = page->Grid()->FocusRow();
    // The lines end in CR LF; the Qt edit wants plain line feeds.
    const QString text =
        row < 1 ? QString()
                : QString::fromStdU16String(RemarkBoxText(theApp().cfg, page->Group(), row - 1))
                      .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // setPlainText puts the cursor and the scroll position back to the start, so an unchanged text
    // is left alone and the user keeps their place in it.
    if (remarkBox_->toPlainText() != text) {
        remarkBox_->setPlainText(text);
    }
}

void ParameterPage::RefreshCurrentGroup() {
    GroupPage(CurrentGroup())->RefreshGroupGrid();
}

// The label is one line of fixed width and a message may carry a long file path, so the tooltip
// holds the whole text too.
void ParameterPage::SayStatus(const QString& text) {
    statusLine_->setText(text);
    statusLine_->setToolTip(text);
}

QString ParameterPage::StatusLine() const {
    return statusLine_->text();
}

// Adds up the five groups, not just the one on show. With 2, 0, 1, 0 and 0 unstored rows the
// legend says 3.
void ParameterPage::UpdateLegend() {
    int unstored = 0;
    int differing = 0;
    for (const ParameterGroupPage* group : pages_) {
        unstored += group->UnstoredRows();
        differing += group->DifferingRows();
    }
    legend_->setText(ParameterLegendHtml(unstored, differing, parameterFileLoaded_));
}

QString ParameterPage::LegendText() const {
    return legend_->text();
}

void ParameterPage::SetProgress(int value) {
    progress_->setValue(value);
    emit progressSet(value);
}

// Tests the link at this moment only. It can still drop before the job runs, which is why the jobs
// bring back their own error texts.
bool ParameterPage::RequireLink() {
    if (theApp().connected != 0) {
        return true;
    }
    ThePrompter().Message(ScreenText(kNoLinkText), QStringLiteral("通讯异常"), PromptIcon::Error);
    return false;
}

void ParameterPage::OnBackup() {
    if (!RequireLink() || Busy()) {
        return;
    }
    SetProgress(10);
    const QString file = ThePrompter().SaveFile(QString(), QString(), kFileFilter, kFileSuffix);
    // The groups are read whatever the dialog's outcome, on the link thread;
    // the page waits for them without holding up the window. The file is
    // written in the same job, so the window does not wait for the disk either.
    CKelvaraApp& app = theApp();
    auto progress = GuiReporter(this, [this](int p) { SetProgress(p); });
    const bool queued = PostPageCommand(
        this,
        [&app, progress, path = ToFsPath(file)](LinkPort*&) {
            BackupOutcome outcome;
            outcome.allRead = ReadAllParameterGroups(app, progress, &outcome.readError);
            // A backup holding words the drive did not just give would be
            // restored later as if it were the drive's: no file then, and an
            // existing one stays.
            if (!path.empty() && outcome.allRead) {
                const ParameterGroupValues groups =
                    GroupsFromImage(app.paramImage.Words(), app.paramCount);
                outcome.written = WriteParameterFile(path, groups, &outcome.writeError, progress);
            }
            return outcome;
        },
        [this, file](const BackupOutcome& outcome) { FinishBackup(file, outcome); });
    if (!queued) {
        SetProgress(0);
    }
}

// The order of the tests matters. A cancelled dialog ends quietly, even after a failed read. A
// failed read comes before a failed write because it leaves written false and writeError empty, so
// the other order would show a write error with no reason.
void ParameterPage::FinishBackup(const QString& file, const BackupOutcome& outcome) {
    if (file.isEmpty()) {
        SetProgress(0);
        return;
    }
    if (!outcome.allRead) {
        SetProgress(0);
        ThePrompter().Message(QString::fromStdU16String(outcome.readError), QStringLiteral("Error"),
                              PromptIcon::Error);
        return;
    }
    if (!outcome.written) {
        SetProgress(0);
        ThePrompter().Message(
            QStringLiteral("备份文件写入失败: ") + QString::fromStdString(outcome.writeError),
            QStringLiteral("Error"), PromptIcon::Error);
        return;
    }
    SetProgress(100);
    SayStatus(QStringLiteral("参数已备份到 ") + file);
}

// Exempts the progress bar, the one control that has something to show while a command runs.
bool ParameterPage::StaysEnabledWhenBusy(const QWidget* control) const {
    return control == progress_;
}

void ParameterPage::OnLoadFile() {
    SetProgress(0);
    const QString file = ThePrompter().OpenFile(QString(), QString(), kFileFilter);
    if (file.isEmpty()) {
        return;
    }
    SetProgress(10);
    const ParameterFileLoad load = ReadParameterFile(ToFsPath(file), theApp().paramCount);
    switch (load.status) {
        case ParameterFileStatus::OpenFailed:
            return;
        case ParameterFileStatus::LengthMismatch:
            ThePrompter().Message(ScreenText(kFileLengthWrongText), QStringLiteral("ERROR"),
                                  PromptIcon::Error);
            SetProgress(0);
            return;
        case ParameterFileStatus::CountMismatch:
            ThePrompter().Message(QString::fromStdU16String(CountMismatchText(load.group)),
                                  QStringLiteral("Error"), PromptIcon::Error);
            SetProgress(0);
            return;
        case ParameterFileStatus::Ok:
            break;
    }
    static constexpr std::array<int, 5> kBefore = {20, 40, 60, 80, 90};
    for (int g = 0; g < 5; ++g) {
        SetProgress(kBefore[static_cast<std::size_t>(g)]);
        pages_[static_cast<std::size_t>(g)]->SetFileValues(
            load.values[static_cast<std::size_t>(g)]);
    }
    parameterFileLoaded_ = true;
    // Every group, so the count of differing rows covers them all.
    for (ParameterGroupPage* group : pages_) {
        group->RefreshGroupGrid();
    }
    SetProgress(100);
}

// The stages run in a fixed order: busy, link, file loaded, limits, snapshot, other drive, write.
// The early ones cost no drive access, so an import that is refused there has read and written
// nothing.
void ParameterPage::OnImport() {
    if (Busy()) {
        return;
    }
    if (!RequireLink()) {
        SetProgress(0);
        return;
    }
    SetProgress(10);
    if (!parameterFileLoaded_) {
        ThePrompter().Message(ScreenText(kNoFileLoadedText), QStringLiteral("Warning"),
                              PromptIcon::Information);
        SetProgress(0);
        return;
    }
    ParameterGroupValues values;
    for (int g = 0; g < 5; ++g) {
        values[static_cast<std::size_t>(g)] = pages_[static_cast<std::size_t>(g)]->FileValues();
    }
    const std::vector<std::u16string> outside = ImportLimitViolations(theApp().cfg, values);
    std::vector<ParameterRef> leave;
    if (!outside.empty()) {
        // A drive may hold such a value itself, so its own backup has it:
        // the rest can still go in, these rows staying as the drive has them.
        QStringList lines;
        for (const auto& line : outside) {
            lines << QString::fromStdU16String(line);
        }
        lines << QString() << QStringLiteral("确定: 导入其余参数, 以上参数保持驱动器中的值")
              << QStringLiteral("取消: 不导入任何参数");
        // Cancel is the default button, so pressing Enter without reading the list imports
        // nothing.
        if (ThePrompter().Message(lines.join(QLatin1Char('\n')), ToQString(kRangeErrorCaption),
                                  PromptIcon::Error,
                                  PromptButtons::OkCancelDefaultCancel) != PromptResult::Ok) {
            SetProgress(0);
            return;
        }
        leave = ImportLimitRows(theApp().cfg, values);
    }
    // Both lists are captured by value, so loading another file while the snapshot is taken does
    // not change what is written. The second function clears the bar, set to 10 above, when the
    // import is given up.
    SnapshotThen([this, values, leave] { WriteImport(values, leave); }, [this] { SetProgress(0); });
}

// The question about another drive is asked here and not in OnImport, since it compares the file
// with the image last read and the snapshot has just renewed that.
void ParameterPage::WriteImport(const ParameterGroupValues& values,
                                const std::vector<ParameterRef>& leave) {
    if (!ConfirmOtherUnit(values)) {
        SetProgress(0);
        return;
    }
    // Written on the link thread; the progress and then the outcome come back
    // in that order as queued calls.
    auto progress = GuiReporter(this, [this](int p) { SetProgress(p); });
    const bool queued = PostPageCommand(
        this,
        [values, progress, leave](LinkPort*&) {
            CKelvaraApp& app = theApp();
            // A named local, so it lasts until the job returns; an unnamed temporary would end
            // before the import starts.
            const JournalActionScope action(app, "parameter page import");
            ImportOutcome done;
            done.written = ImportParameterGroups(app, values, done.errorText, nullptr, progress,
                                                 leave, &done.readBack);
            return done;
        },
        [this](const ImportOutcome& done) { FinishImport(done); });
    if (!queued) {
        SetProgress(0);
    }
}

// Plain success is reported only when the write went through, no word read back differently and no
// group stayed unread. The grid is redrawn before the messages, so it already shows the new state
// behind them.
void ParameterPage::FinishImport(const ImportOutcome& outcome) {
    if (!outcome.written) {
        ThePrompter().Message(
            ScreenText(kImportFailedText) + QString::fromStdU16String(outcome.errorText),
            QStringLiteral("Fail"), PromptIcon::Information);
        theApp().commError = 1;
        SetProgress(0);
        return;
    }
    RefreshCurrentGroup();
    // Each group was read back after its write: any word the drive holds
    // other than written was clamped or refused without an exception.
    if (!ReportReadBack(outcome.readBack.mismatches)) {
        return;
    }
    if (!outcome.readBack.unreadGroups.empty()) {
        // Written, but not every group could be read again: say what is
        // unchecked rather than report the old words as the drive's.
        QStringList groups;
        // Unread groups 1 and 3 are listed as "P1, P3".
        for (const int g : outcome.readBack.unreadGroups) {
            groups << QStringLiteral("P%1").arg(g);
        }
        ThePrompter().Message(ScreenText(kImportDoneText) +
                                  QStringLiteral("\n写入后读回失败, 未能校验: ") +
                                  groups.join(QStringLiteral(", ")),
                              QStringLiteral("Success"), PromptIcon::Warning);
        return;
    }
    ThePrompter().Message(ScreenText(kImportDoneText), QStringLiteral("Success"), PromptIcon::None);
}

// Shared by the two command buttons: link, question, then the command. The register decides
// whether a snapshot comes first, and the text numbers are passed through to the closing step.
void ParameterPage::RunDriveCommand(int reg, const char16_t* question, int failedText, int doneText,
                                    bool readGroupAfter) {
    if (!RequireLink()) {
        return;
    }
    // Both commands overwrite what the drive holds, so one stray click must not
    // be enough.
    if (ThePrompter().Message(ToQString(question), QString(), PromptIcon::Question,
                              PromptButtons::OkCancel) != PromptResult::Ok) {
        return;
    }
    // Factory values replace every parameter: keep the way back first.
    if (reg == kRestoreFactoryRegister) {
        // No second function is needed for giving up: the bar is first moved in
        // SendCommandToDrive, so there is nothing to put back.
        SnapshotThen([this, reg, failedText, doneText, readGroupAfter] {
            SendCommandToDrive(reg, failedText, doneText, readGroupAfter);
        });
        return;
    }
    SendCommandToDrive(reg, failedText, doneText, readGroupAfter);
}

void ParameterPage::SendCommandToDrive(int reg, int failedText, int doneText, bool readGroupAfter) {
    // Signal listeners get both positions, although the bar itself goes straight to 50. A factory
    // reset gives 10, 50, 80, 100 and a store 10, 50, 100.
    SetProgress(10);
    SetProgress(50);
    struct Outcome {
        bool sent = false;
        std::u16string errorText;
    };
    // Fixed before posting, because the job runs on the link thread and must not ask the tab
    // widget.
    const int group = CurrentGroup();
    // The group is read again on the link, after the command, while the page
    // is busy; the window goes on.
    const bool queued = PostPageCommand(
        this,
        [reg, group, readGroupAfter](LinkPort*&) {
            const JournalActionScope action(theApp(), reg == kRestoreFactoryRegister
                                                          ? "parameter page factory reset"
                                                          : "parameter page store");
            Outcome o;
            // -1 stands for no group to read again.
            o.sent = SendDriveCommand(theApp(), reg, o.errorText, readGroupAfter ? group : -1);
            return o;
        },
        [this, failedText, doneText, readGroupAfter](const Outcome& o) {
            if (!o.sent) {
                SetProgress(0);
                ThePrompter().Message(
                    ScreenText(failedText) + QString::fromStdU16String(o.errorText),
                    QStringLiteral("Fail"), PromptIcon::Error);
                return;
            }
            if (readGroupAfter) {
                SetProgress(80);
                RefreshCurrentGroup();
            }
            SetProgress(100);
            // A store takes the marks of unstored writes away.
            RefreshCurrentGroup();
            ThePrompter().Message(ScreenText(doneText), QStringLiteral("Success"),
                                  PromptIcon::None);
        });
    if (!queued) {
        SetProgress(0);
    }
}

// The last argument has the group on show read again, as the reset replaces the values in its
// grid.
void ParameterPage::OnRestoreFactory() {
    RunDriveCommand(kRestoreFactoryRegister, kFactoryAskQuestion, kFactoryFailedText,
                    kFactoryDoneText, true);
}

// No group is read again: the closing step's redraw is enough to take away the marks.
void ParameterPage::OnStorePermanently() {
    RunDriveCommand(kStorePermanentlyRegister, kStoreAskQuestion, kStoreFailedText, kStoreDoneText,
                    false);
}

// The parameter page's manager commands: search, the differences view with
// "写入所选", snapshots before the commands that overwrite many parameters,
// "恢复快照", CSV export and the read-back reports. The drive work itself is
// done by the Qt-free functions of drive/params, each taking the application
// (and with it the link), so it can move to the link's thread as a whole.
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <algorithm>

#include <ctime>

#include "base/atomic_file.h"
#include "base/os_time.h"
#include "drive/app/change_journal.h"
#include "drive/app/kelvara_app.h"
#include "drive/params/commissioning_report.h"
#include "drive/params/param_commands.h"
#include "drive/params/param_csv.h"
#include "drive/params/param_diff.h"
#include "drive/params/param_restore.h"
#include "drive/params/param_rules.h"
#include "drive/params/param_snapshot.h"
#include "drive/params/param_write.h"
#include "ui/params/param_compare_dialog.h"
#include "ui/params/param_group_page.h"
#include "ui/params/param_page.h"
#include "ui/params/param_search_box.h"
#include "ui/params/parameter_grid.h"
#include "ui/params/report_pdf.h"
#include "ui/params/snapshot_dialog.h"
#include "ui/widgets/link_jobs.h"
#include "ui/widgets/prompter.h"
#include "ui/widgets/qt_text.h"

namespace {

// Joins with a newline between entries and none after the last, so an empty list gives an empty
// string. The limit messages show the result as it is.
QString Lines(const std::vector<std::u16string>& lines) {
    QStringList out;
    for (const auto& l : lines) {
        out << QString::fromStdU16String(l);
    }
    return out.join(QLatin1Char('\n'));
}

// Converts the application's parameter image, which holds the values read last, and does not use
// the link itself. A caller that needs the drive's present values must let a read finish first, as
// the callbacks of ReadAllThen and SnapshotThen do.
ParameterGroupValues DriveGroups(const CKelvaraApp& app) {
    return GroupsFromImage(app.paramImage.Words(), app.paramCount);
}

}  // namespace

// SnapshotThen saves to this folder and ShowSnapshots lists it. Both must go through this method,
// or new snapshots would not appear in the list.
std::filesystem::path ParameterPage::SnapshotFolder() const {
    return SnapshotDir(theApp().SettingsPath().parent_path());
}

// Slot g of the result comes from page g, the same group order DriveGroups uses, so the two can be
// compared row by row. The values mean something only once a parameter file is loaded; OnCompare
// and WriteCsv check parameterFileLoaded_ for that reason.
ParameterGroupValues ParameterPage::FileGroups() const {
    ParameterGroupValues values;
    for (int g = 0; g < 5; ++g) {
        values[static_cast<std::size_t>(g)] = pages_[static_cast<std::size_t>(g)]->FileValues();
    }
    return values;
}

// Exactly one of the two is shown at a time. The tabs are only hidden, so the selected group
// survives a search.
void ParameterPage::ShowSearchResults(bool searching) {
    tabs_->setVisible(!searching);
    search_->Results()->setVisible(searching);
}

void ParameterPage::JumpTo(int group, int row) {
    // The tabs have to be visible again before the grid below is scrolled and given the keyboard
    // focus.
    ShowSearchResults(false);
    if (group != CurrentGroup()) {
        tabs_->setCurrentIndex(group);  // activates the group
    }
    ParameterGrid* grid = GroupPage(group)->Grid();
    // `row` is a table row counted from 0, while SetFocusCell takes grid coordinates in which the
    // header is row 0. Row 3 is therefore focused as grid row 4, yet item() on the next line still
    // takes 3.
    grid->SetFocusCell(row + 1, 2);
    grid->scrollToItem(grid->item(row, 0));
    grid->setFocus();
    UpdateRemarkBox();
}

// `next` runs after a saved snapshot, after the user accepts going on without one, or after a
// failure that was already announced. `abandoned` runs when the user declines or nothing could be
// queued. Both may run after the caller has returned, so they must capture what they need by
// value.
void ParameterPage::SnapshotThen(std::function<void()> next, std::function<void()> abandoned) {
    struct Taken {
        bool ok = false;
        std::u16string error;
    };
    // Worked out before posting, so the job on the link captures a plain path and does not touch
    // the page.
    const std::filesystem::path folder = SnapshotFolder();
    const bool queued = PostPageCommand(
        this,
        [folder](LinkPort*&) {
            Taken t;
            std::filesystem::path path;
            t.ok = TakeSnapshot(theApp(), folder, path, t.error);
            return t;
        },
        [this, next = std::move(next), abandoned](const Taken& t) {
            // No way back then: the user decides once whether to go on
            // without one; the folder will not take the next one either.
            if (t.ok || snapshotFailureSaid_) {
                next();
                return;
            }
            // Set before the question is asked, so it appears once for this page whichever button
            // is pressed.
            snapshotFailureSaid_ = true;
            if (ThePrompter().Message(QStringLiteral("快照保存失败: ") +
                                          QString::fromStdU16String(t.error) +
                                          QStringLiteral("\n不保存快照继续吗? (本次运行不再询问)"),
                                      QStringLiteral("Warning"), PromptIcon::Warning,
                                      PromptButtons::OkCancel) == PromptResult::Ok) {
                next();
            } else if (abandoned) {
                abandoned();
            }
        });
    // If nothing was queued, the callback above does not run, so `abandoned` has to be called
    // here. That is why the callback captured it by copy, while `next` could be moved.
    if (!queued && abandoned) {
        abandoned();
    }
}

// `next` is called whether or not the read succeeded, and each caller decides what a failure
// means: WriteCsv leaves the drive's values out, and OnReport refuses to write.
bool ParameterPage::ReadAllThen(std::function<void(bool)> next) {
    return PostPageCommand(
        this, [](LinkPort*&) { return ReadAllParameterGroups(theApp()); }, std::move(next));
}

// Compares with the parameter image and sends nothing to the drive, so the image should be fresh
// when this is called. With no differing identity rows it returns true without asking.
bool ParameterPage::ConfirmOtherUnit(const ParameterGroupValues& file) {
    CKelvaraApp& app = theApp();
    const auto identity = IdentityDifferences(app.cfg, DiffParameterValues(DriveGroups(app), file));
    if (identity.empty()) {
        return true;
    }
    QStringList lines{QStringLiteral("文件来自另一台驱动器 (识别参数不同):")};
    for (const auto& d : identity) {
        // In each difference `a` is the drive's value and `b` the file's, because the drive was
        // the first argument of DiffParameterValues. Swapping those arguments would swap the two
        // values in this message.
        lines << QString::fromStdU16String(ParameterLabel(app.cfg, d.at.group, d.at.row)) +
                     QStringLiteral(": 驱动器 %1, 文件 %2")
                         .arg(ParameterValue(app.cfg, d.at, static_cast<std::uint16_t>(d.a)))
                         .arg(ParameterValue(app.cfg, d.at, static_cast<std::uint16_t>(d.b)));
    }
    lines << QStringLiteral("仍然写入吗?");
    return ThePrompter().Message(lines.join(QLatin1Char('\n')), QStringLiteral("Warning"),
                                 PromptIcon::Warning, PromptButtons::OkCancel) == PromptResult::Ok;
}

// Silent when the list is empty. Callers show their success message only on true, so the user
// never sees a mismatch warning and a success message for the same write.
bool ParameterPage::ReportReadBack(const std::vector<ReadBackMismatch>& mismatches) {
    if (mismatches.empty()) {
        return true;
    }
    QStringList lines{QStringLiteral("以下参数读回的值与写入的不同:")};
    for (const auto& m : mismatches) {
        lines << QString::fromStdU16String(ReadBackMismatchText(theApp().cfg, m));
    }
    ThePrompter().Message(lines.join(QLatin1Char('\n')), QStringLiteral("读回校验"),
                          PromptIcon::Warning);
    return false;
}

void ParameterPage::OnCompare() {
    if (!parameterFileLoaded_) {
        // The import's text asks to open a file "再导入参数"; here nothing is imported.
        ThePrompter().Message(QStringLiteral("请先打开参数文件"), QStringLiteral("Warning"),
                              PromptIcon::Information);
        return;
    }
    if (!RequireLink()) {
        return;
    }
    ReadAllThen([this](bool) { ShowDifferences(); });
}

void ParameterPage::ShowDifferences() {
    // The window is created once, owned by the page and reused. The connection belongs inside this
    // branch: made on every opening, it would pile up and one click would start several writes.
    if (compareDialog_ == nullptr) {
        compareDialog_ = new ParameterCompareDialog(this);
        compareDialog_->setWindowFlag(Qt::Window);
        connect(compareDialog_, &ParameterCompareDialog::writeSelectedRequested, this,
                &ParameterPage::WriteSelected);
    }
    compareDialog_->SetDifferences(DiffParameterValues(DriveGroups(theApp()), FileGroups()));
    compareDialog_->show();
    compareDialog_->raise();
}

void ParameterPage::WriteSelected() {
    if (compareDialog_ == nullptr || !RequireLink()) {
        return;
    }
    // The ticks and file values are copied here and handed through the snapshot to the write. What
    // was checked is then what gets written, even if the dialog or the pages change meanwhile.
    const std::vector<ParameterRef> ticked = compareDialog_->Ticked();
    if (ticked.empty()) {
        ThePrompter().Message(QStringLiteral("没有勾选要写入的参数。"), QStringLiteral("Warning"),
                              PromptIcon::Information);
        return;
    }
    const ParameterGroupValues file = FileGroups();
    // This early plan is made without drive values and serves only the limit check. A single row
    // outside its limits refuses the whole selection, before a snapshot is taken or the drive is
    // written.
    if (const WritePlan check = PlanTicked(ticked, file, nullptr); !check.outOfLimits.empty()) {
        ThePrompter().Message(Lines(check.outOfLimits), ToQString(kRangeErrorCaption),
                              PromptIcon::Error);
        return;
    }
    SnapshotThen([this, ticked, file] { WriteSelectedRows(ticked, file); });
}

// Used twice: with a null `drive` for the limit check, and with the drive's values for the real
// write. `input` holds pointers and the lambda a reference to the arguments, which is sound
// because the plan is made before this method returns.
WritePlan ParameterPage::PlanTicked(const std::vector<ParameterRef>& ticked,
                                    const ParameterGroupValues& file,
                                    const ParameterGroupValues* drive) const {
    const auto isTicked = [&ticked](int g, int r) {
        return std::find(ticked.begin(), ticked.end(), ParameterRef{g, r}) != ticked.end();
    };
    WritePlanInput input;
    input.target = &file;
    input.drive = drive;
    input.chosen = isTicked;
    input.picked = isTicked;  // a tick is a choice made on purpose
    return PlanParameterWrites(theApp().cfg, input);
}

void ParameterPage::WriteSelectedRows(const std::vector<ParameterRef>& ticked,
                                      const ParameterGroupValues& file) {
    // Asked after the snapshot step, which reads the drive, so the identity rows are compared with
    // fresh values. Cancelling leaves the drive unwritten.
    if (!ConfirmOtherUnit(file)) {
        return;
    }
    // Against what the drive holds now (the snapshot just read it).
    const ParameterGroupValues now = DriveGroups(theApp());
    const WritePlan plan = PlanTicked(ticked, file, &now);
    PostPageCommand(
        this,
        [plan](LinkPort*&) {
            // The scope object needs a name so that it lives until the lambda returns and covers
            // the writes below. An unnamed temporary would be destroyed at the end of this line.
            const JournalActionScope action(theApp(), "parameter page write selected");
            return WritePlannedRows(theApp(), plan);
        },
        [this, file](const WriteOutcome& out) {
            CKelvaraApp& app = theApp();
            // Done before any message and on failure too, since some rows may have been written
            // before the one that failed.
            RefreshCurrentGroup();
            if (compareDialog_ != nullptr) {
                // Compares with the file values this write was planned from, not with the pages'
                // present ones.
                compareDialog_->SetDifferences(DiffParameterValues(DriveGroups(app), file));
            }
            // A register of 0 or more names the write that failed; a negative one means none did.
            // After a failure the read-back report is left out.
            if (out.failedRegister >= 0) {
                ThePrompter().Message(ToQString(app.cfg.GetShowScreenText(kImportFailedText)) +
                                          QString::fromStdU16String(out.errorText),
                                      QStringLiteral("Fail"), PromptIcon::Error);
                return;
            }
            if (ReportReadBack(out.mismatches)) {
                ThePrompter().Message(
                    QStringLiteral("已写入 %1 个参数, 读回校验无误。").arg(out.written),
                    QStringLiteral("Success"), PromptIcon::None);
            }
        });
}

void ParameterPage::OnRestoreSnapshotList() {
    if (!RequireLink()) {
        return;
    }
    ReadAllThen([this](bool) { ShowSnapshots(); });
}

void ParameterPage::ShowSnapshots() {
    const CKelvaraApp& app = theApp();
    const ParameterGroupValues now = DriveGroups(app);
    std::vector<SnapshotRow> rows;
    // Each snapshot file is read and compared with the drive's values. The number shown is the
    // count of differing rows: 0 for a snapshot equal to the drive, 4 when four rows differ, and
    // -1 when the file cannot be read, which keeps it apart from a true 0.
    for (const SnapshotInfo& s : ListSnapshots(SnapshotFolder())) {
        const ParameterFileLoad load = ReadParameterFile(s.path, app.paramCount);
        rows.push_back({FromFsPath(s.path), QString::fromStdString(s.time),
                        load.status == ParameterFileStatus::Ok
                            ? static_cast<int>(DiffParameterValues(now, load.values).size())
                            : -1});
    }
    if (snapshotDialog_ == nullptr) {
        snapshotDialog_ = new SnapshotDialog(this);
        snapshotDialog_->setWindowFlag(Qt::Window);
        connect(snapshotDialog_, &SnapshotDialog::restoreRequested, this,
                &ParameterPage::RestoreSnapshot);
    }
    snapshotDialog_->SetSnapshots(rows);
    snapshotDialog_->show();
    snapshotDialog_->raise();
}

void ParameterPage::RestoreSnapshot(const QString& path) {
    if (!RequireLink()) {
        return;
    }
    CKelvaraApp& app = theApp();
    // Read and checked before the snapshot step, so an unreadable file stops the restore early.
    // From here on the restore works from the values in memory and no longer needs the file.
    const ParameterFileLoad load = ReadParameterFile(ToFsPath(path), app.paramCount);
    if (load.status != ParameterFileStatus::Ok) {
        ThePrompter().Message(QStringLiteral("快照无法读取: ") + path, QStringLiteral("Error"),
                              PromptIcon::Error);
        return;
    }
    // The state before the restore is itself kept, so the restore can be undone.
    SnapshotThen([this, values = load.values] {
        PostPageCommand(
            this,
            [values](LinkPort*&) {
                const JournalActionScope action(theApp(), "parameter page restore snapshot");
                return RestoreParameters(theApp(), values);
            },
            [this](const RestoreOutcome& r) { FinishRestore(r); });
    });
}

// The outcomes are tested in order: rows outside their limits, then an error, then read-back
// mismatches, and success last. Only the first that applies is reported, so a new check must be
// placed with this order in mind.
void ParameterPage::FinishRestore(const RestoreOutcome& r) {
    const CKelvaraApp& app = theApp();
    RefreshCurrentGroup();
    if (!r.plan.outOfLimits.empty()) {
        ThePrompter().Message(Lines(r.plan.outOfLimits), ToQString(kRangeErrorCaption),
                              PromptIcon::Error);
        return;
    }
    if (!r.error.empty()) {
        ThePrompter().Message(
            (r.write.failedRegister >= 0 ? ToQString(app.cfg.GetShowScreenText(kImportFailedText))
                                         : QString()) +
                QString::fromStdU16String(r.error),
            QStringLiteral("Fail"), PromptIcon::Error);
        return;
    }
    std::vector<ReadBackMismatch> wrong = r.write.mismatches;
    // Mismatches from the write and the rows in `left` go into one message, and either kind alone
    // is enough to hold back the success text.
    wrong.insert(wrong.end(), r.left.begin(), r.left.end());
    if (!ReportReadBack(wrong)) {
        return;
    }
    QString text =
        QStringLiteral("快照已恢复: 写入 %1 个参数, 读回校验无误。").arg(r.write.written);
    // These rows were deliberately not written, so they are named under the success text;
    // otherwise the user would take them as restored.
    for (const auto& at : r.plan.skippedLine) {
        text += QStringLiteral("\n未写入 (本机或通讯线路的设定): ") +
                QString::fromStdU16String(ParameterLabel(app.cfg, at.group, at.row));
    }
    ThePrompter().Message(text, QStringLiteral("Success"), PromptIcon::None);
    // An open list is out of date now: its difference counts were taken against the values before
    // the restore, and a snapshot was probably added. Going through OnRestoreSnapshotList reads
    // the drive again before counting.
    if (snapshotDialog_ != nullptr && snapshotDialog_->isVisible()) {
        OnRestoreSnapshotList();
    }
}

void ParameterPage::OnExportCsv() {
    const QString file = ThePrompter().SaveFile(QString(), QString(), QStringLiteral("(*.csv)"),
                                                QStringLiteral("csv"));
    if (file.isEmpty()) {
        return;
    }
    // Export works without a link, so this tests the connection itself instead of calling
    // RequireLink. The drive's values are then left out.
    if (theApp().connected == 0) {
        WriteCsv(file, false);
        return;
    }
    ReadAllThen([this, file](bool read) { WriteCsv(file, read); });
}

void ParameterPage::WriteCsv(const QString& file, bool haveDrive) {
    const CKelvaraApp& app = theApp();
    const ParameterGroupValues drive = DriveGroups(app);
    const ParameterGroupValues fileValues = FileGroups();
    // A null pointer tells ParameterCsv that a side is absent. Older values still in the image are
    // thus not exported as the drive's when the read failed or there is no link.
    const std::string csv = ParameterCsv(app.cfg, haveDrive ? &drive : nullptr,
                                         parameterFileLoaded_ ? &fileValues : nullptr);
    std::string error;
    if (!WriteFileAtomically(ToFsPath(file), csv, &error)) {
        ThePrompter().Message(QStringLiteral("CSV 文件写入失败: ") + QString::fromStdString(error),
                              QStringLiteral("Error"), PromptIcon::Error);
        return;
    }
    SayStatus(QStringLiteral("参数已导出到 ") + file);
}

// Uses only the parameter image and files, not the link. An unreadable baseline returns before the
// PDF is begun, and both ways of returning false have already shown their message.
bool ParameterPage::WriteCommissioningReport(const QString& pdfPath, const QString& baselinePath,
                                             const QString& remark) {
    CKelvaraApp& app = theApp();
    CommissioningReport report;
    const std::tm now = LocalCalendarTime(std::time(nullptr));
    char date[32];
    // With a four-digit year the text takes 16 characters plus the terminator, well inside the 32
    // bytes.
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", &now);
    report.date = date;
    report.drive = DriveGroups(app);
    for (int g = 0; g < 5; ++g) {
        for (int r = 0; r < app.paramCount[static_cast<std::size_t>(g)]; ++r) {
            if (IsIdentityParameter(app.cfg, g, r)) {
                report.identity.push_back({g, r});
            }
        }
    }
    if (!baselinePath.isEmpty()) {
        const ParameterFileLoad load = ReadParameterFile(ToFsPath(baselinePath), app.paramCount);
        if (load.status != ParameterFileStatus::Ok) {
            ThePrompter().Message(QStringLiteral("基准文件无法读取: ") + baselinePath,
                                  QStringLiteral("Error"), PromptIcon::Error);
            return false;
        }
        report.baselineName = QFileInfo(baselinePath).fileName().toStdString();
        report.differences = DiffParameterValues(report.drive, load.values);
    }
    report.remark = remark.toStdU16String();
    if (app.journal != nullptr) {
        // The journal file may hold entries from earlier sessions, so they are filtered by time.
        // The bound is inclusive: with sessionStart_ at 1000, an entry at 1000 is kept and one at
        // 999 dropped. Entries whose time cannot be parsed are left out.
        for (JournalEntry& e : ReadJournal(app.journal->Path()).entries) {
            const auto t = ParseJournalTime(e.time);
            if (t && *t >= sessionStart_) {
                report.journal.push_back(std::move(e));
            }
        }
    }
    QString error;
    if (!PrintHtmlToPdf(QString::fromStdString(CommissioningReportHtml(app.cfg, report)), pdfPath,
                        &error)) {
        ThePrompter().Message(QStringLiteral("报告写入失败: ") + error, QStringLiteral("Error"),
                              PromptIcon::Error);
        return false;
    }
    SayStatus(QStringLiteral("调试报告已写入 ") + pdfPath);
    return true;
}

// Cancelling the first dialog only drops the comparison; cancelling the second gives up the
// report.
void ParameterPage::OnReport() {
    const QString baseline = ThePrompter().OpenFile(QStringLiteral("基准文件 (取消: 不比较)"),
                                                    QString(), QStringLiteral("(*.dat)"));
    const QString pdf = ThePrompter().SaveFile(QString(), QString(), QStringLiteral("(*.pdf)"),
                                               QStringLiteral("pdf"));
    if (pdf.isEmpty()) {
        return;
    }
    // Taken before the read starts, so later typing in the field does not change this report.
    const QString remark = reportRemark_->text();
    if (theApp().connected == 0) {
        WriteCommissioningReport(pdf, baseline, remark);
        return;
    }
    // The report shows the drive as it is now: read it all first, the page busy.
    ReadAllThen([this, pdf, baseline, remark](bool read) {
        if (!read) {
            // Values from an earlier read would pass for the drive's own.
            ThePrompter().Message(QStringLiteral("驱动器参数读取失败，报告未写入。"),
                                  QStringLiteral("Error"), PromptIcon::Error);
            return;
        }
        WriteCommissioningReport(pdf, baseline, remark);
    });
}

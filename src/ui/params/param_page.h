#pragma once
// ParameterPage: the parameter page. An inner tab control holds the five group pages
// (P0..P4); only the selected group is live (read on activation, refreshed by
// its timer). Five buttons act on all groups: back up to a parameter file,
// load one into the file-value columns, import it into the drive, restore the
// factory values and store the parameters permanently.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "drive/params/param_commands.h"
#include "drive/params/param_restore.h"
#include "drive/params/param_write.h"
#include "drive/params/parameter_file.h"
#include "ui/widgets/page_base.h"

class QTabWidget;
class QPlainTextEdit;
class QProgressBar;
class OutOfRangeDialog;
class ParameterGroupPage;
class ParameterSearchBox;
class ParameterCompareDialog;
class SnapshotDialog;
class QLabel;
class QLineEdit;

class ParameterPage : public PageBase {
    Q_OBJECT
public:
    explicit ParameterPage(QWidget* parent = nullptr);
    ~ParameterPage() override;

    void EnterPage() override;
    void LeavePage() override;

    // Makes group g the live one: reads it (P0..P3), refreshes its grid,
    // starts its timer, updates the remark box and the out-of-range report.
    void ActivateGroup(int group);
    void DeactivateGroups();
    // The rest of ActivateGroup, once the group's values are in.
    void ShowActivatedGroup(int group);
    void UpdateRemarkBox();
    void RefreshCurrentGroup();
    int CurrentGroup() const;

    void OnBackup();
    void OnLoadFile();
    void OnImport();
    void OnRestoreFactory();
    void OnStorePermanently();

    // The main window's answer to the report's close request.
    void DestroyOutOfRangeDialog();
    OutOfRangeDialog* OutOfRangeReport() const { return outOfRangeDialog_; }

    // The parameter manager (param_page_manager.cpp): the differences view
    // and its "写入所选", the snapshot list and its restore, CSV export.
    void OnCompare();
    void WriteSelected();
    void OnRestoreSnapshotList();
    void RestoreSnapshot(const QString& path);
    void OnExportCsv();
    // The commissioning report as PDF: identity, date, the rows differing from
    // `baselinePath` (none: no comparison), the remark, this session's journal.
    // The drive's values are those read last; OnReport reads them all first.
    bool WriteCommissioningReport(const QString& pdfPath, const QString& baselinePath,
                                  const QString& remark);
    void OnReport();
    // Picks row `row` of group `group` as the search does.
    void JumpTo(int group, int row);
    ParameterSearchBox* Search() const { return search_; }
    ParameterCompareDialog* CompareDialog() const { return compareDialog_; }
    SnapshotDialog* SnapshotList() const { return snapshotDialog_; }
    // Beside the settings file.
    std::filesystem::path SnapshotFolder() const;

    ParameterGroupPage* GroupPage(int group) const;
    bool ParameterFileLoaded() const { return parameterFileLoaded_; }
    // The page's line of what the last command came to (a write, a file
    // written), and the legend of the row marks with their counts.
    QString StatusLine() const;
    QString LegendText() const;
    // Redraws the marks of the current group: writes not stored, file values
    // that differ.
    void RefreshMarks() { RefreshCurrentGroup(); }
signals:
    // Every position the progress bar is set to, repeats included.
    void progressSet(int value);
    // The report's OK/Cancel/close; posted to the main window, which answers
    // with DestroyOutOfRangeDialog.
    void outOfRangeDialogCloseRequested();

protected:
    bool StaysEnabledWhenBusy(const QWidget* control) const override;

private:
    void SetProgress(int value);
    void SayStatus(const QString& text);
    void UpdateLegend();
    struct ImportOutcome {
        bool written = false;
        std::u16string errorText;
        ImportReadBack readBack;
    };
    void FinishImport(const ImportOutcome& outcome);
    struct BackupOutcome {
        bool allRead = false;
        std::u16string readError;
        bool written = false;
        std::string writeError;
    };
    void FinishBackup(const QString& file, const BackupOutcome& outcome);
    bool RequireLink();
    // Asks `question` first; "取消" leaves everything as it was.
    void RunDriveCommand(int reg, const char16_t* question, int failedText, int doneText,
                         bool readGroupAfter);
    void SendCommandToDrive(int reg, int failedText, int doneText, bool readGroupAfter);
    // `leave`: rows outside their limits that the user chose to leave as the
    // drive has them.
    void WriteImport(const ParameterGroupValues& values, const std::vector<ParameterRef>& leave);
    ParameterGroupValues FileGroups() const;
    void ShowSearchResults(bool searching);
    // Saves the drive's parameters (on the link, the page busy) before a
    // command that overwrites many, then runs `next`; when saving failed, only
    // if the user chooses to go on without it (else `abandoned`).
    void SnapshotThen(std::function<void()> next, std::function<void()> abandoned = {});
    // Reads every group on the link, the page busy, then hands over whether
    // all were read. False when nothing was queued.
    bool ReadAllThen(std::function<void(bool)> next);
    void ShowDifferences();
    void ShowSnapshots();
    WritePlan PlanTicked(const std::vector<ParameterRef>& ticked, const ParameterGroupValues& file,
                         const ParameterGroupValues* drive) const;
    void WriteSelectedRows(const std::vector<ParameterRef>& ticked,
                           const ParameterGroupValues& file);
    void FinishRestore(const RestoreOutcome& r);
    void WriteCsv(const QString& file, bool haveDrive);
    // Asks before writing a file whose identity rows differ from the drive's
    // (as last read); false: do not write.
    bool ConfirmOtherUnit(const ParameterGroupValues& file);
    // Says which registers read back other than written; true when none did.
    bool ReportReadBack(const std::vector<ReadBackMismatch>& mismatches);

    QTabWidget* tabs_ = nullptr;
    std::array<ParameterGroupPage*, 5> pages_{};
    QPlainTextEdit* remarkBox_ = nullptr;
    QLabel* statusLine_ = nullptr;
    QLabel* legend_ = nullptr;
    QProgressBar* progress_ = nullptr;
    OutOfRangeDialog* outOfRangeDialog_ = nullptr;
    ParameterSearchBox* search_ = nullptr;
    ParameterCompareDialog* compareDialog_ = nullptr;
    SnapshotDialog* snapshotDialog_ = nullptr;
    QLineEdit* reportRemark_ = nullptr;
    bool snapshotFailureSaid_ = false;  // a folder that cannot take snapshots is said once
    long long sessionStart_ = 0;        // seconds since the epoch; the report's journal starts here
    bool parameterFileLoaded_ = false;
    int activation_ = 0;  // a group read answered after a newer activation is not shown
};

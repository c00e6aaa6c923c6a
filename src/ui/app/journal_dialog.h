#pragma once
// JournalDialog: "修改记录", the change journal in a window of its own, newest
// first, narrowed by station, parameter and date, and exported as CSV.

#include <QDialog>
#include <QTimer>
#include <filesystem>
#include <vector>

#include "drive/app/journal_view.h"

class HistoryTable;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;

class JournalDialog : public QDialog {
    Q_OBJECT
public:
    explicit JournalDialog(std::filesystem::path path, QWidget* parent = nullptr);

    // Reads the file again; the filters stay as they are.
    void Reload();
    // The filter the controls make now.
    JournalFilter Filter() const;
    const std::vector<JournalEntry>& Shown() const { return shown_; }

private:
    void ShowEntries();
    void FillStations();
    void ExportCsv();

    std::filesystem::path path_;
    std::vector<JournalEntry> entries_;  // oldest first, as read
    std::vector<JournalEntry> shown_;    // newest first
    int malformedLines_ = 0;
    QComboBox* station_ = nullptr;
    QLineEdit* parameter_ = nullptr;
    QCheckBox* useFrom_ = nullptr;
    QDateEdit* from_ = nullptr;
    QCheckBox* useUntil_ = nullptr;
    QDateEdit* until_ = nullptr;
    HistoryTable* history_ = nullptr;
    QTimer typing_;
};

// Opens the journal's window beside the pages, or raises the one kept in
// `kept`: the user may look at it while writing, and it shows the file as it
// is each time it is raised.
void ShowJournalWindow(QWidget* parent, JournalDialog*& kept);

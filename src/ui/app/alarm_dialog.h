#pragma once
// AlarmDialog: "报警记录", the alarm history in a window of its own, newest
// first, narrowed by station, and exported as CSV.

#include <QDialog>
#include <filesystem>
#include <vector>

#include "drive/status/alarm_history.h"

class HistoryTable;
class QComboBox;

class AlarmDialog : public QDialog {
    Q_OBJECT
public:
    explicit AlarmDialog(std::filesystem::path path, QWidget* parent = nullptr);

    // Reads the file again; the station chosen stays.
    void Reload();
    const std::vector<AlarmEvent>& Shown() const { return shown_; }

private:
    AlarmFilter Filter() const;
    void ShowEvents();
    void ExportCsv();

    std::filesystem::path path_;
    std::vector<AlarmEvent> events_;  // oldest first, as read
    std::vector<AlarmEvent> shown_;   // newest first
    int malformedLines_ = 0;
    QComboBox* station_ = nullptr;
    HistoryTable* history_ = nullptr;
};

// The alarm history window of `parent`: made once (kept in `kept`) beside the
// change journal, read again each time it is raised.
void ShowAlarmHistory(QWidget* parent, AlarmDialog*& kept);

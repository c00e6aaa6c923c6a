#pragma once
// HistoryTable: the body of the windows that show a history file (the change
// journal, the alarms): the window's filters on top, a read-only table of
// rows newest first, then the count with 刷新, 导出CSV and 关闭. The window
// reads its file, fills the rows and says what the buttons do.

#include <QStringList>
#include <QWidget>
#include <cstddef>
#include <string>
#include <vector>

class QHBoxLayout;
class QLabel;
class QTableWidget;

class HistoryTable : public QWidget {
    Q_OBJECT
public:
    // The controls are named `prefix` + "Table", "Count", "Reload", "Export";
    // `filters` (the window's, taken over) come first, also in the tab order.
    HistoryTable(const QString& prefix, QHBoxLayout* filters, const QStringList& headers,
                 QWidget* parent);

    QTableWidget* Table() const { return table_; }

    struct Row {
        QStringList cells;
        bool marked = false;  // shown in red: what the reader looks for
    };
    void ShowRows(const std::vector<Row>& rows);
    // "共 N 条", the whole file's count when filtered, and the lines it skipped.
    void ShowCount(std::size_t shown, std::size_t all, int malformedLines);

    // The stored stamp with a space for its "T", so it reads as a date and a time.
    static QString ShownTime(const std::string& stamp);

signals:
    void ReloadClicked();
    void ExportClicked();

private:
    QTableWidget* table_ = nullptr;
    QLabel* count_ = nullptr;
};

// Asks for a CSV file and writes `csv` to it; says so when the write failed.
// Returns the file written, or nothing when the user cancelled or it failed.
QString SaveCsvAs(const std::string& csv);

#pragma once
// The differences between the drive and the loaded parameter file: only the
// rows whose values differ, with their limits and read-only mark, a count per
// group, and a tick per writable row for "写入所选".

#include <QDialog>
#include <vector>

#include "drive/params/param_diff.h"

class QLabel;
class QTableWidget;

class ParameterCompareDialog : public QDialog {
    Q_OBJECT
public:
    explicit ParameterCompareDialog(QWidget* parent = nullptr);

    // Shows `diffs` (a = drive, b = file); ticks of rows still listed are kept.
    void SetDifferences(const std::vector<ParameterDifference>& diffs);

    QTableWidget* Table() const { return table_; }
    QLabel* Counts() const { return counts_; }
    std::vector<ParameterRef> Ticked() const;
    void SetTicked(const ParameterRef& at, bool ticked);

signals:
    void writeSelectedRequested();

private:
    QTableWidget* table_;
    QLabel* counts_;
    std::vector<ParameterDifference> diffs_;
};

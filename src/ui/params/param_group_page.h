#pragma once
// One parameter group page (P0..P4): a grid of the group's parameters with
// the drive's values and the values of a loaded parameter file. An edited
// drive value is range-checked and written at once; while the page is the live
// group a 2-second timer re-reads the group.

#include <QTimer>
#include <cstdint>
#include <string>
#include <vector>

#include "drive/app/failure_cause.h"
#include "ui/widgets/page_base.h"

class ParameterGrid;

class ParameterGroupPage : public PageBase {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 2000;

    explicit ParameterGroupPage(int group, QWidget* parent = nullptr);

    int Group() const { return group_; }
    ParameterGrid* Grid() const { return grid_; }

    // Shape, column widths, then every cell as RefreshGroupGrid fills them.
    void LayoutGroupGrid();
    // Texts, colours, states and the out-of-range list; nothing before layout.
    void RefreshGroupGrid();

    void StartRefreshTimer();
    void StopRefreshTimer();
    bool TimerRunning() const { return timer_.isActive(); }

    void SetFileValues(std::vector<std::int16_t> values);
    const std::vector<std::int16_t>& FileValues() const { return fileValues_; }
    bool FileLoaded() const { return fileLoaded_; }
    const std::vector<std::u16string>& OutOfRangeList() const { return outOfRangeList_; }
    // Rows marked at the last refresh: the file's value differs from the
    // drive's, and written but not stored permanently.
    int DifferingRows() const { return differingRows_; }
    int UnstoredRows() const { return unstoredRows_; }

    // The end of a cell edit (grid coordinates); may change the text to store.
    void OnEditEnded(int row, int column, QString& text);
    // One tick of the refresh timer: the read goes to the link, the grid
    // changes when its answer comes.
    void OnRefreshTimer();

signals:
    void focusCellChanged();
    // The marks of the last refresh, and what a cell write came to.
    void marksChanged();
    void cellWriteReported(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct CellWrite {
        bool written = false;
        bool readBack = false;
        FailureCause cause;  // of a failed write
    };
    void FinishCellWrite(const CellWrite& w, int address, int row, std::int16_t typed);
    void ShowRefreshedValues();
    int RowCount() const;
    // A register word of `row` as its number (unsigned on rows that need it).
    int ValueOfWord(int row, std::int16_t word) const;
    QString DriveValueText(int row) const;
    QString FileValueText(int row) const;

    int group_;
    ParameterGrid* grid_ = nullptr;
    QTimer timer_;
    bool laidOut_ = false;
    bool fileLoaded_ = false;
    std::vector<std::int16_t> fileValues_;
    std::vector<std::int16_t> shownValues_;
    std::vector<std::u16string> outOfRangeList_;
    int differingRows_ = 0;
    int unstoredRows_ = 0;
};

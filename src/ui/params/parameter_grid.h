#pragma once
// ParameterGrid: the program's grid. Cells are addressed like the grid kit the
// pages were designed on: with one fixed row, grid row 0 is the header (shown
// as the table's horizontal header, so it stays in view) and grid row r >= 1 is
// table row r - 1. A fixed column works the same way through the vertical
// header, so a transposed table keeps its row titles in view while it scrolls. On top of a plain
// table it adds the end-of-edit hook (the owner sees, and may change, the typed text before it is
// stored) and a key filter that lets only digits, minus signs and the editing control keys through.

#include <QColor>
#include <QPointer>
#include <QTableWidget>
#include <functional>

class QKeyEvent;

// The key filter on Windows virtual-key codes: true when the key is swallowed.
bool GridKeySwallowed(int virtualKey, bool shiftDown);
// The Windows virtual-key code of a Qt key event, or -1 for a key it has none for.
int VirtualKeyOf(const QKeyEvent& event);

class ParameterGrid : public QTableWidget {
    Q_OBJECT
public:
    // row and column in grid coordinates; the handler may change text.
    using EditEndedHandler = std::function<void(int row, int column, QString& text)>;

    explicit ParameterGrid(QWidget* parent = nullptr);

    void SetEditEndedHandler(EditEndedHandler handler) { editEnded_ = std::move(handler); }

    // Grid-kit style shape: rows and columns include the fixed row and column
    // when fixedRows / fixedColumns is 1.
    void SetGridShape(int rows, int columns, int fixedRows, int fixedColumns = 0);
    int GridRowCount() const { return rowCount() + fixedRows_; }
    int GridColumnCount() const { return columnCount() + fixedColumns_; }
    int FixedRowCount() const { return fixedRows_; }
    int FixedColumnCount() const { return fixedColumns_; }
    void SetGridColumnWidth(int column, int width);
    int GridColumnWidth(int column) const;
    void SetEditable(bool on);
    bool IsEditable() const { return editable_; }

    void SetCellText(int row, int column, const QString& text);
    QString CellText(int row, int column) const;
    void SetCellBackground(int row, int column, const QColor& color);  // invalid: default
    QColor CellBackground(int row, int column) const;
    void SetCellReadOnly(int row, int column, bool readOnly);
    bool IsCellReadOnly(int row, int column) const;

    // Focus cell in grid coordinates; row -1 when there is none.
    int FocusRow() const;
    int FocusColumn() const;
    void SetFocusCell(int row, int column);

    // Ends an edit in progress as if the user had left the cell.
    void EndEditing();

    // Used by the delegate: runs the hook for a table cell, remembers the editor.
    void EditEnded(int tableRow, int tableColumn, QString& text);
    void SetOpenEditor(QWidget* editor) { openEditor_ = editor; }
    // The in-place editor while an edit is open (tests type into it).
    QWidget* OpenEditor() const {
        return state() == QAbstractItemView::EditingState ? openEditor_.data() : nullptr;
    }

signals:
    // The focus cell changed (also to none).
    void focusCellChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    QTableWidgetItem* ItemAt(int row, int column) const;

    EditEndedHandler editEnded_;
    QPointer<QWidget> openEditor_;
    int fixedRows_ = 0;
    int fixedColumns_ = 0;
    bool editable_ = true;
    bool inEditEnded_ = false;
};

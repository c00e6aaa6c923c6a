/*
 * Shows and edits cells under grid coordinates, which count a fixed row and column that the table
 * draws as headers. ItemAt translates them for the cell accessors; the focus, width and edit-end
 * methods apply the same two offsets. SetGridShape has to come first, because it creates the items
 * and writes to a cell without one are dropped. Key presses become virtual-key codes and are
 * filtered both in the grid and in the open editor. A finished edit runs from the delegate through
 * the owner's hook into the model.
 */
#include "ui/params/parameter_grid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>

namespace {

// Hands the typed text to the grid's hook before the model stores it.
class EditEndDelegate : public QStyledItemDelegate {
public:
    explicit EditEndDelegate(ParameterGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (editor != nullptr) {
            // Keys typed during an edit go to the editor, not to the grid's keyPressEvent, so the
            // grid watches the editor to filter them.
            editor->installEventFilter(grid_);
            grid_->SetOpenEditor(editor);
        }
        return editor;
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        auto* line = qobject_cast<QLineEdit*>(editor);
        if (line == nullptr) {
            QStyledItemDelegate::setModelData(editor, model, index);
            return;
        }
        QString text = line->text();
        // The hook changes text in place and the model gets what it leaves: if it turns 007 into
        // 7, 7 is stored.
        grid_->EditEnded(index.row(), index.column(), text);
        model->setData(index, text, Qt::EditRole);
    }

private:
    ParameterGrid* grid_;
};

}  // namespace

// What no range or case names passes: the top-row digits 48 to 57 lie between the two ranges, and
// Backspace 8, Tab 9, Enter 13 and Escape 27 below them. Shift is tested first, so a shifted digit
// is swallowed too.
bool GridKeySwallowed(int vk, bool shiftDown) {
    if (shiftDown) {
        return true;
    }
    // Holds the arrows, 37 to 40, so they move neither the focus cell nor the editor's caret.
    if (vk >= 30 && vk <= 47) {
        return vk != 45;  // Insert passes
    }
    // Letters are 65 to 90 and go even with Ctrl held, so Ctrl+C stops here as 67. F1 to F16 are
    // 112 to 127, which keeps F2 from opening an editor.
    if (vk >= 58 && vk <= 127) {
        return !((vk >= 96 && vk <= 105) || vk == 109);  // keypad digits and minus pass
    }
    switch (vk) {
        case 186:
        case 188:
        case 190:
        case 191:
        case 192:
        case 219:
        case 220:
        case 221:
        case 222:
            return true;
        default:
            return false;
    }
}

// The keypad modifier picks between two codes for one character: 5 gives 53 on the top row and 101
// on the keypad. With Num Lock off, keypad keys arrive as Home, Left and so on and take those
// codes.
int VirtualKeyOf(const QKeyEvent& event) {
    const int key = event.key();
    const bool keypad = (event.modifiers() & Qt::KeypadModifier) != 0;
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        return keypad ? 96 + (key - Qt::Key_0) : 48 + (key - Qt::Key_0);
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        return 65 + (key - Qt::Key_A);
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
        return 112 + (key - Qt::Key_F1);
    }
    switch (key) {
        case Qt::Key_Backspace:
            return 8;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return 9;
        case Qt::Key_Clear:
            return 12;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 13;
        case Qt::Key_Shift:
            return 16;
        case Qt::Key_Control:
            return 17;
        case Qt::Key_Alt:
            return 18;
        case Qt::Key_Pause:
            return 19;
        case Qt::Key_CapsLock:
            return 20;
        case Qt::Key_Escape:
            return 27;
        case Qt::Key_Space:
            return 32;
        case Qt::Key_PageUp:
            return 33;
        case Qt::Key_PageDown:
            return 34;
        case Qt::Key_End:
            return 35;
        case Qt::Key_Home:
            return 36;
        case Qt::Key_Left:
            return 37;
        case Qt::Key_Up:
            return 38;
        case Qt::Key_Right:
            return 39;
        case Qt::Key_Down:
            return 40;
        case Qt::Key_Select:
            return 41;
        case Qt::Key_Printer:
            return 42;
        case Qt::Key_Execute:
            return 43;
        case Qt::Key_Print:
            return 44;
        case Qt::Key_Insert:
            return 45;
        case Qt::Key_Delete:
            return 46;
        case Qt::Key_Help:
            return 47;
        case Qt::Key_Meta:
            return 91;
        case Qt::Key_Menu:
            return 93;
        // Off the keypad, asterisk and plus report the keys that carry them on a US keyboard, 8
        // and equals.
        case Qt::Key_Asterisk:
            return keypad ? 106 : 56;
        case Qt::Key_Plus:
            return keypad ? 107 : 187;
        case Qt::Key_Minus:
            return keypad ? 109 : 189;
        case Qt::Key_Period:
            return keypad ? 110 : 190;
        case Qt::Key_Slash:
            return keypad ? 111 : 191;
        case Qt::Key_NumLock:
            return 144;
        case Qt::Key_ScrollLock:
            return 145;
        case Qt::Key_Semicolon:
            return 186;
        case Qt::Key_Equal:
            return 187;
        case Qt::Key_Comma:
            return 188;
        case Qt::Key_QuoteLeft:
            return 192;
        case Qt::Key_BracketLeft:
            return 219;
        case Qt::Key_Backslash:
            return 220;
        case Qt::Key_BracketRight:
            return 221;
        case Qt::Key_Apostrophe:
            return 222;
        default:
            return -1;
    }
}

ParameterGrid::ParameterGrid(QWidget* parent) : QTableWidget(parent) {
    setItemDelegate(new EditEndDelegate(this));
    verticalHeader()->setVisible(false);
    horizontalHeader()->setVisible(false);
    // sectionPressed, which pickFixed depends on, is emitted only while sections are clickable.
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter) |
                                            Qt::Alignment(static_cast<int>(Qt::TextWordWrap)));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    // Picking the header row leaves no focus cell, as in the grid kit.
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    verticalHeader()->setSectionsClickable(true);
    verticalHeader()->setHighlightSections(false);
    // Emits by hand because clearing an already empty focus raises no currentCellChanged. When a
    // cell was current both fire, so listeners must accept the signal twice.
    const auto pickFixed = [this](int) {
        setCurrentIndex(QModelIndex());
        emit focusCellChanged();
    };
    connect(horizontalHeader(), &QHeaderView::sectionPressed, this, pickFixed);
    connect(verticalHeader(), &QHeaderView::sectionPressed, this, pickFixed);
    connect(this, &QTableWidget::currentCellChanged, this,
            [this](int, int, int, int) { emit focusCellChanged(); });
}

// Turns grid counts into table counts: 11 rows and 6 columns with one fixed row make 10 table rows
// and 6 columns. Any positive fixed count becomes 1.
void ParameterGrid::SetGridShape(int rows, int columns, int fixedRows, int fixedColumns) {
    fixedRows_ = fixedRows > 0 ? 1 : 0;
    fixedColumns_ = fixedColumns > 0 ? 1 : 0;
    setColumnCount(std::max(columns - fixedColumns_, 0));
    setRowCount(std::max(rows - fixedRows_, 0));
    horizontalHeader()->setVisible(fixedRows_ == 1);
    verticalHeader()->setVisible(fixedColumns_ == 1);
    for (int r = 0; r < rowCount(); ++r) {
        for (int c = 0; c < columnCount(); ++c) {
            // Existing items are kept, so cells that survive a reshape still have their old text,
            // colour and read-only flag.
            if (item(r, c) == nullptr) {
                setItem(r, c, new QTableWidgetItem);
            }
        }
        if (fixedColumns_ == 1 && verticalHeaderItem(r) == nullptr) {
            setVerticalHeaderItem(r, new QTableWidgetItem);
        }
    }
    for (int c = 0; c < columnCount(); ++c) {
        if (fixedRows_ == 1 && horizontalHeaderItem(c) == nullptr) {
            setHorizontalHeaderItem(c, new QTableWidgetItem);
        }
    }
}

void ParameterGrid::SetGridColumnWidth(int column, int width) {
    if (column < fixedColumns_) {
        // The table sizes this header between its minimum and maximum width, so both are fixed; a
        // plain resize would not last.
        verticalHeader()->setFixedWidth(width);
    } else {
        setColumnWidth(column - fixedColumns_, width);
    }
}

int ParameterGrid::GridColumnWidth(int column) const {
    return column < fixedColumns_ ? verticalHeader()->width() : columnWidth(column - fixedColumns_);
}

void ParameterGrid::SetEditable(bool on) {
    // Stops new edits only, through edit(); an editor already open stays open.
    editable_ = on;
}

// With one fixed row and one fixed column, (0, 3) is horizontal header item 2, (4, 0) is vertical
// header item 3 and (4, 3) is table item (3, 2). Callers must test for null.
QTableWidgetItem* ParameterGrid::ItemAt(int row, int column) const {
    if (column < 0 || column >= GridColumnCount() || row < 0 || row >= GridRowCount()) {
        return nullptr;
    }
    const bool fixedRow = row < fixedRows_;
    const bool fixedColumn = column < fixedColumns_;
    if (fixedRow && fixedColumn) {
        return nullptr;  // the corner holds no text
    }
    if (fixedRow) {
        return horizontalHeaderItem(column - fixedColumns_);
    }
    if (fixedColumn) {
        return verticalHeaderItem(row - fixedRows_);
    }
    return item(row - fixedRows_, column - fixedColumns_);
}

void ParameterGrid::SetCellText(int row, int column, const QString& text) {
    if (QTableWidgetItem* it = ItemAt(row, column)) {
        // Writing only differences spares repeated refreshes the itemChanged signal and a repaint.
        if (it->text() != text) {
            it->setText(text);
        }
        const Qt::Alignment align = Qt::AlignCenter;
        if (it->textAlignment() != static_cast<int>(align)) {
            it->setTextAlignment(align);
        }
    }
}

QString ParameterGrid::CellText(int row, int column) const {
    const QTableWidgetItem* it = ItemAt(row, column);
    return it != nullptr ? it->text() : QString();
}

void ParameterGrid::SetCellBackground(int row, int column, const QColor& color) {
    QTableWidgetItem* it = ItemAt(row, column);
    // ItemAt also finds header items, so fixed cells are turned away here.
    if (it == nullptr || row < fixedRows_ || column < fixedColumns_) {
        return;
    }
    // An invalid colour becomes the empty brush, which CellBackground reports as invalid again.
    const QBrush brush = color.isValid() ? QBrush(color) : QBrush();
    if (it->background() != brush) {
        it->setBackground(brush);
    }
}

QColor ParameterGrid::CellBackground(int row, int column) const {
    const QTableWidgetItem* it = ItemAt(row, column);
    if (it == nullptr || it->background().style() == Qt::NoBrush) {
        return {};
    }
    return it->background().color();
}

void ParameterGrid::SetCellReadOnly(int row, int column, bool readOnly) {
    QTableWidgetItem* it = ItemAt(row, column);
    if (it == nullptr || row < fixedRows_ || column < fixedColumns_) {
        return;
    }
    // Only the editable flag changes, so a read-only cell can still take the focus.
    const Qt::ItemFlags flags =
        readOnly ? (it->flags() & ~Qt::ItemIsEditable) : (it->flags() | Qt::ItemIsEditable);
    if (flags != it->flags()) {
        it->setFlags(flags);
    }
}

// Fixed cells and positions outside the grid count as read-only; the grid-wide SetEditable switch
// is not considered.
bool ParameterGrid::IsCellReadOnly(int row, int column) const {
    const QTableWidgetItem* it = ItemAt(row, column);
    return it == nullptr || row < fixedRows_ || column < fixedColumns_ ||
           (it->flags() & Qt::ItemIsEditable) == 0;
}

int ParameterGrid::FocusRow() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() + fixedRows_ : -1;
}

int ParameterGrid::FocusColumn() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() + fixedColumns_ : -1;
}

// A fixed or negative position clears the focus. A real cell is announced through
// currentCellChanged, so focusing the current cell again emits nothing.
void ParameterGrid::SetFocusCell(int row, int column) {
    if (row < fixedRows_ || column < fixedColumns_) {
        setCurrentIndex(QModelIndex());
        emit focusCellChanged();
        return;
    }
    setCurrentCell(row - fixedRows_, column - fixedColumns_);
}

void ParameterGrid::EndEditing() {
    // Qt deletes a closed editor later, so the pointer can outlive the edit and the state is
    // checked as well.
    if (openEditor_ != nullptr && state() == QAbstractItemView::EditingState) {
        QWidget* editor = openEditor_;
        // Commit first: it runs setModelData and with it the hook, while closing alone would drop
        // the typed text.
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void ParameterGrid::EditEnded(int tableRow, int tableColumn, QString& text) {
    // A message box shown by the hook takes the focus from the editor, which
    // would end the same edit a second time.
    if (inEditEnded_ || !editEnded_) {
        return;
    }
    // While this is set, a nested commit stores the text as typed; the outer commit then writes
    // the hook's result over it.
    inEditEnded_ = true;
    editEnded_(tableRow + fixedRows_, tableColumn + fixedColumns_, text);
    inEditEnded_ = false;
}

// Double-clicks, clicks on a selected cell and typed keys all open the editor through here, so one
// test stops them. The base class refuses read-only cells.
bool ParameterGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    if (!editable_) {
        return false;
    }
    return QTableWidget::edit(index, trigger, event);
}

void ParameterGrid::keyPressEvent(QKeyEvent* event) {
    const bool shift = (event->modifiers() & Qt::ShiftModifier) != 0;
    const int vk = VirtualKeyOf(*event);
    // A key without a code is swallowed if it would type text, such as é, and passes if it types
    // nothing. A swallowed key skips the base class, so it cannot start an edit.
    if (vk < 0 ? !event->text().isEmpty() : GridKeySwallowed(vk, shift)) {
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

bool ParameterGrid::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool shift = (key->modifiers() & Qt::ShiftModifier) != 0;
        const int vk = VirtualKeyOf(*key);
        // Same test as in keyPressEvent, so change both together. Returning true keeps the key
        // from the editor.
        if (vk < 0 ? !key->text().isEmpty() : GridKeySwallowed(vk, shift)) {
            event->accept();
            return true;
        }
    }
    return QTableWidget::eventFilter(watched, event);
}

/*
 * Shows messages in a one-column, read-only grid above an OK button. The constructor and
 * UpdateMessages both store a copy and let FillGrid rebuild the rows from it, while resizeEvent
 * places the controls in proportion to the window. accept, reject and closeEvent emit
 * closeRequested without hiding the dialog, so it stays open until its owner acts.
 */
#include "ui/params/out_of_range_dialog.h"

#include <QCloseEvent>
#include <QPushButton>

#include "ui/params/parameter_grid.h"

namespace {

// The dialog's design, in pixels of the usual 12-point font (301 x 230 units).
constexpr int kWidth = 452;
constexpr int kHeight = 374;

}  // namespace

OutOfRangeDialog::OutOfRangeDialog(std::vector<std::u16string> messages, QWidget* parent)
    : QDialog(parent), messages_(std::move(messages)) {
    setObjectName(QStringLiteral("147"));
    setWindowTitle(QStringLiteral("数据越界"));
    setModal(false);
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);
    resize(kWidth, kHeight);

    grid_ = new ParameterGrid(this);
    grid_->setObjectName(QStringLiteral("1460"));
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    // resizeEvent finds the button by this name, so the two strings must stay equal.
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &OutOfRangeDialog::accept);
    FillGrid();
}

void OutOfRangeDialog::UpdateMessages(const std::vector<std::u16string>& messages) {
    messages_ = messages;
    FillGrid();
    grid_->viewport()->update();
}

void OutOfRangeDialog::FillGrid() {
    grid_->SetEditable(false);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // No header row: message r sits in grid row r.
    grid_->SetGridShape(static_cast<int>(messages_.size()), 1, 0);
    grid_->setColumnWidth(0, std::max(grid_->viewport()->width() - 5, 10));
    for (std::size_t r = 0; r < messages_.size(); ++r) {
        const int row = static_cast<int>(r);
        grid_->SetCellText(row, 0, QString::fromStdU16String(messages_[r]));
        grid_->SetCellReadOnly(row, 0, true);
    }
}

void OutOfRangeDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Grid at 3,2 (293 x 208 units) and the OK button centred below it.
    const int w = width();
    const int h = height();
    // Multiply before dividing, as 452 / 301 alone would be cut to 1. A width of 452 gives x =
    // 1356 / 301 = 4 and a grid width of 439.
    grid_->setGeometry(w * 3 / 301, h * 2 / 230, w * 293 / 301, h * 208 / 230);
    if (auto* ok = findChild<QPushButton*>(QStringLiteral("1"))) {
        ok->setGeometry(w * 114 / 301, h * 212 / 230, w * 50 / 301, h * 14 / 230);
    }
    grid_->setColumnWidth(0, std::max(grid_->viewport()->width() - 5, 10));
}

void OutOfRangeDialog::accept() {
    emit closeRequested();
}

void OutOfRangeDialog::reject() {
    emit closeRequested();
}

void OutOfRangeDialog::closeEvent(QCloseEvent* event) {
    // QDialog::closeEvent is not called: it would run reject() and emit the signal a second time.
    event->ignore();
    emit closeRequested();
}

/*
 * Builds a table with one row per differing parameter and lets the user tick the ones to write.
 * SetDifferences replaces the list, fills the rows and the counts again, and carries old ticks
 * over by parameter. Table row i stands for diffs_[i]; Ticked and SetTicked rely on that pairing,
 * so the rows must not be sorted or moved on their own. The dialog writes nothing itself: the
 * write button emits writeSelectedRequested, and Ticked tells which rows were chosen.
 */
#include "ui/params/param_compare_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "drive/app/kelvara_app.h"
#include "drive/params/param_rules.h"

namespace {

// Table columns from left to right. The header labels and the texts array in SetDifferences follow
// this order, so a new column has to be added in all three places. kColumns stays last because it
// serves as the count, 8.
enum Column { kTick, kNumber, kName, kDrive, kFile, kMinimum, kMaximum, kReadOnly, kColumns };

// Here column is a configuration field such as kParamName, not one of the Column values above.
QString Field(int g, int r, int column) {
    return QString::fromStdU16String(theApp().cfg.GetParameterField(g, r, column));
}

}  // namespace

ParameterCompareDialog::ParameterCompareDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("差异"));
    setObjectName(QStringLiteral("parameterDifferences"));
    counts_ = new QLabel(this);
    table_ = new QTableWidget(0, kColumns, this);
    table_->setHorizontalHeaderLabels({QStringLiteral("写入"), QStringLiteral("参数号"),
                                       QStringLiteral("名称"), QStringLiteral("驱动器值"),
                                       QStringLiteral("文件值"), QStringLiteral("最小值"),
                                       QStringLiteral("最大值"), QStringLiteral("只读")});
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    auto* write = new QPushButton(QStringLiteral("写入所选"), this);
    write->setObjectName(QStringLiteral("writeSelected"));
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    connect(write, &QPushButton::clicked, this, &ParameterCompareDialog::writeSelectedRequested);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(write);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(counts_);
    layout->addWidget(table_);
    layout->addLayout(buttons);
    resize(720, 420);
}

void ParameterCompareDialog::SetDifferences(const std::vector<ParameterDifference>& diffs) {
    // The ticks are read before diffs_ changes: Ticked looks up table row i in diffs_, so with the
    // new list an old tick would land on another parameter.
    const std::vector<ParameterRef> before = Ticked();
    diffs_ = diffs;
    const CReadCfgFile& cfg = theApp().cfg;
    table_->setRowCount(static_cast<int>(diffs_.size()));
    for (int i = 0; i < static_cast<int>(diffs_.size()); ++i) {
        const ParameterDifference& d = diffs_[static_cast<std::size_t>(i)];
        const bool readOnly = IsReadOnlyParameter(cfg, d.at.group, d.at.row);
        auto* tick = new QTableWidgetItem;
        // A read-only row can be seen but never ticked: it is never written.
        tick->setFlags(readOnly ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // An item without a check state shows no box at all. A parameter that is new to the list
        // starts unticked.
        if (!readOnly) {
            const bool was = std::find(before.begin(), before.end(), d.at) != before.end();
            tick->setCheckState(was ? Qt::Checked : Qt::Unchecked);
        }
        table_->setItem(i, kTick, tick);
        const QString texts[] = {
            Field(d.at.group, d.at.row, kParamNumber),
            Field(d.at.group, d.at.row, kParamName),
            QString::number(ParameterValue(cfg, d.at, static_cast<std::uint16_t>(d.a))),
            QString::number(ParameterValue(cfg, d.at, static_cast<std::uint16_t>(d.b))),
            Field(d.at.group, d.at.row, kParamMinimum),
            Field(d.at.group, d.at.row, kParamMaximum),
            readOnly ? QStringLiteral("R") : QString(),
        };
        // texts begins at the number column, so c = 1 takes texts[0] and c = 7 takes texts[6], the
        // read-only mark.
        for (int c = kNumber; c < kColumns; ++c) {
            table_->setItem(i, c, new QTableWidgetItem(texts[c - kNumber]));
        }
    }
    const std::array<int, 5> counts = DifferencesPerGroup(diffs_);
    QStringList parts;
    // Groups without a difference are listed too, with a count of 0.
    for (int g = 0; g < 5; ++g) {
        parts << QStringLiteral("P%1: %2").arg(g).arg(counts[static_cast<std::size_t>(g)]);
    }
    counts_->setText(QStringLiteral("不同的参数 %1 个    ").arg(diffs_.size()) +
                     parts.join(QStringLiteral("    ")));
}

std::vector<ParameterRef> ParameterCompareDialog::Ticked() const {
    std::vector<ParameterRef> out;
    // Both limits keep i inside the table and the list, whichever is shorter.
    for (int i = 0; i < table_->rowCount() && i < static_cast<int>(diffs_.size()); ++i) {
        const QTableWidgetItem* tick = table_->item(i, kTick);
        if (tick != nullptr && (tick->flags() & Qt::ItemIsUserCheckable) &&
            tick->checkState() == Qt::Checked) {
            out.push_back(diffs_[static_cast<std::size_t>(i)].at);
        }
    }
    return out;
}

// Changes nothing if the parameter is not listed or its row is read-only.
void ParameterCompareDialog::SetTicked(const ParameterRef& at, bool ticked) {
    for (int i = 0; i < table_->rowCount() && i < static_cast<int>(diffs_.size()); ++i) {
        QTableWidgetItem* tick = table_->item(i, kTick);
        if (diffs_[static_cast<std::size_t>(i)].at == at && tick != nullptr &&
            (tick->flags() & Qt::ItemIsUserCheckable)) {
            tick->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
        }
    }
}

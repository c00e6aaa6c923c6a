#include "ui/app/history_table.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "base/atomic_file.h"
#include "ui/widgets/prompter.h"
#include "ui/widgets/qt_text.h"

HistoryTable::HistoryTable(const QString& prefix, QHBoxLayout* filters, const QStringList& headers,
                           QWidget* parent)
    : QWidget(parent) {
    // The window's own layout keeps the margins.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Puts the caller's layout on top and takes ownership of it, so the caller must not delete it
    // or add it elsewhere.
    layout->addLayout(filters);

    table_ = new QTableWidget(0, static_cast<int>(headers.size()), this);
    table_->setObjectName(prefix + QStringLiteral("Table"));
    table_->setHorizontalHeaderLabels(headers);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->setVisible(false);
    // Row height follows the font, with 6 pixels to spare, so larger fonts are not cut off.
    table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    table_->horizontalHeader()->setStretchLastSection(true);

    count_ = new QLabel(this);
    count_->setObjectName(prefix + QStringLiteral("Count"));
    auto* reload = new QPushButton(QStringLiteral("刷新"), this);
    reload->setObjectName(prefix + QStringLiteral("Reload"));
    auto* exportCsv = new QPushButton(QStringLiteral("导出CSV"), this);
    exportCsv->setObjectName(prefix + QStringLiteral("Export"));
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    auto* buttons = new QHBoxLayout;
    // The stretch gives the count all spare width and keeps the buttons at the right edge.
    buttons->addWidget(count_, 1);
    buttons->addWidget(reload);
    buttons->addWidget(exportCsv);
    buttons->addWidget(close);

    layout->addWidget(table_, 1);
    layout->addLayout(buttons);

    connect(reload, &QPushButton::clicked, this, &HistoryTable::ReloadClicked);
    connect(exportCsv, &QPushButton::clicked, this, &HistoryTable::ExportClicked);
    // window() is the enclosing top-level window; a plain close() would only hide this widget
    // inside it.
    connect(close, &QPushButton::clicked, this, [this] { window()->close(); });
}

void HistoryTable::ShowRows(const std::vector<Row>& rows) {
    // Going through zero rows deletes the old items, so no text or red colour from a longer or
    // earlier list is left behind.
    table_->setRowCount(0);
    table_->setRowCount(static_cast<int>(rows.size()));
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        // Cells are placed by position, so they must come in the order of the headers passed to
        // the constructor.
        const Row& r = rows[static_cast<std::size_t>(row)];
        for (int column = 0; column < r.cells.size(); ++column) {
            auto* item = new QTableWidgetItem(r.cells[column]);
            if (r.marked) {
                item->setForeground(QColor(200, 0, 0));
            }
            // The table takes ownership of the item and deletes it when the row goes.
            table_->setItem(row, column, item);
        }
    }
    table_->resizeColumnsToContents();
}

// Builds the line from up to three parts. With 5 rows shown of 20 and 2 bad lines it reads "共 5 条
// (全部 20 条)；2 行无法识别，已略过"; without a filter or bad lines only the first part is left.
void HistoryTable::ShowCount(std::size_t shown, std::size_t all, int malformedLines) {
    QString count = QStringLiteral("共 %1 条").arg(shown);
    if (shown != all) {
        count += QStringLiteral(" (全部 %1 条)").arg(all);
    }
    if (malformedLines > 0) {
        count += QStringLiteral("；%1 行无法识别，已略过").arg(malformedLines);
    }
    count_->setText(count);
}

QString HistoryTable::ShownTime(const std::string& stamp) {
    QString text = QString::fromStdString(stamp);
    // A date such as 2024-03-05 fills positions 0 to 9, so the separator is at 10. A stamp that is
    // shorter or has another character there is shown unchanged.
    if (text.size() > 10 && text[10] == QLatin1Char('T')) {
        text[10] = QLatin1Char(' ');
    }
    return text;
}

QString SaveCsvAs(const std::string& csv) {
    const QString file = ThePrompter().SaveFile(QString(), QString(), QStringLiteral("(*.csv)"),
                                                QStringLiteral("csv"));
    if (file.isEmpty()) {
        return {};
    }
    std::string error;
    if (!WriteFileAtomically(ToFsPath(file), csv, &error)) {
        ThePrompter().Message(QStringLiteral("CSV 文件写入失败: ") + QString::fromStdString(error),
                              QStringLiteral("Error"), PromptIcon::Error);
        return {};
    }
    return file;
}

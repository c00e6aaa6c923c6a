#include "ui/app/alarm_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <set>
#include <string>
#include <utility>

#include "base/atomic_file.h"
#include "drive/app/change_journal.h"
#include "drive/app/kelvara_app.h"
#include "ui/widgets/prompter.h"

namespace {

QString ShownTime(const std::string& stamp) {
    QString text = QString::fromStdString(stamp);
    if (text.size() > 10 && text[10] == QLatin1Char('T')) {
        text[10] = QLatin1Char(' ');
    }
    return text;
}

}  // namespace

AlarmDialog::AlarmDialog(std::filesystem::path path, QWidget* parent)
    : QDialog(parent), path_(std::move(path)) {
    setWindowTitle(QStringLiteral("报警记录"));
    setObjectName(QStringLiteral("alarmDialog"));

    station_ = new QComboBox(this);
    station_->setObjectName(QStringLiteral("alarmStation"));
    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("站号:"), this));
    filters->addWidget(station_);
    filters->addStretch(1);

    const QStringList headers{QStringLiteral("时间"), QStringLiteral("站号"),
                              QStringLiteral("驱动器"), QStringLiteral("报警代码"),
                              QStringLiteral("报警名称")};
    table_ = new QTableWidget(0, static_cast<int>(headers.size()), this);
    table_->setObjectName(QStringLiteral("alarmTable"));
    table_->setHorizontalHeaderLabels(headers);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->setVisible(false);
    table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    table_->horizontalHeader()->setStretchLastSection(true);

    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("alarmCount"));
    auto* reload = new QPushButton(QStringLiteral("刷新"), this);
    reload->setObjectName(QStringLiteral("alarmReload"));
    auto* exportCsv = new QPushButton(QStringLiteral("导出CSV"), this);
    exportCsv->setObjectName(QStringLiteral("alarmExport"));
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(count_, 1);
    buttons->addWidget(reload);
    buttons->addWidget(exportCsv);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(table_, 1);
    layout->addLayout(buttons);
    resize(760, 480);

    connect(station_, &QComboBox::currentIndexChanged, this, &AlarmDialog::ShowEvents);
    connect(reload, &QPushButton::clicked, this, &AlarmDialog::Reload);
    connect(exportCsv, &QPushButton::clicked, this, &AlarmDialog::ExportCsv);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    Reload();
}

void AlarmDialog::Reload() {
    AlarmHistoryRead read = ReadAlarmHistory(path_);
    events_ = std::move(read.events);
    malformedLines_ = read.malformedLines;
    const QVariant chosen = station_->currentData();
    {
        const QSignalBlocker quiet(station_);
        station_->clear();
        station_->addItem(QStringLiteral("全部"));
        std::set<int> stations;
        for (const AlarmEvent& e : events_) {
            stations.insert(e.station);
        }
        for (const int s : stations) {
            station_->addItem(QString::number(s), s);
        }
        if (chosen.isValid()) {
            int at = station_->findData(chosen);
            if (at < 0) {
                station_->addItem(chosen.toString(), chosen);
                at = station_->count() - 1;
            }
            station_->setCurrentIndex(at);
        }
    }
    ShowEvents();
}

AlarmFilter AlarmDialog::Filter() const {
    AlarmFilter filter;
    if (station_->currentData().isValid()) {
        filter.station = station_->currentData().toInt();
    }
    return filter;
}

void AlarmDialog::ShowEvents() {
    shown_ = AlarmsNewestFirst(events_, Filter());
    table_->setRowCount(0);
    table_->setRowCount(static_cast<int>(shown_.size()));
    for (int row = 0; row < static_cast<int>(shown_.size()); ++row) {
        const AlarmEvent& e = shown_[static_cast<std::size_t>(row)];
        const QStringList cells{ShownTime(e.time), QString::number(e.station),
                                QString::fromStdString(e.drive), QString::number(e.code),
                                QString::fromStdString(e.name)};
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            // An alarm coming stands out from its going.
            if (e.code != 0) {
                item->setForeground(QColor(200, 0, 0));
            }
            table_->setItem(row, column, item);
        }
    }
    table_->resizeColumnsToContents();
    QString count = QStringLiteral("共 %1 条").arg(shown_.size());
    if (shown_.size() != events_.size()) {
        count += QStringLiteral(" (全部 %1 条)").arg(events_.size());
    }
    if (malformedLines_ > 0) {
        count += QStringLiteral("；%1 行无法识别，已略过").arg(malformedLines_);
    }
    count_->setText(count);
}

void AlarmDialog::ExportCsv() {
    const QString file = ThePrompter().SaveFile(QString(), QString(), QStringLiteral("(*.csv)"),
                                                QStringLiteral("csv"));
    if (file.isEmpty()) {
        return;
    }
    std::string error;
    const std::filesystem::path target(file.toStdU16String());
    if (!WriteFileAtomically(target, AlarmCsv(shown_), &error)) {
        ThePrompter().Message(QStringLiteral("CSV 文件写入失败: ") + QString::fromStdString(error),
                              QStringLiteral("Error"), PromptIcon::Error);
        return;
    }
    ThePrompter().Message(QStringLiteral("已导出到 ") + file, QStringLiteral("Success"),
                          PromptIcon::Information);
}

void ShowAlarmHistory(QWidget* parent, AlarmDialog*& kept) {
    if (kept == nullptr) {
        const CKelvaraApp& app = theApp();
        kept = new AlarmDialog(
            AlarmHistoryPath(app.journal != nullptr ? app.journal->Path()
                                                    : DefaultJournalPath(app.exeDir)),
            parent);
    } else {
        kept->Reload();
    }
    kept->show();
    kept->raise();
    kept->activateWindow();
}

/*
 * Shows the alarm history file in a table that can be narrowed to one station. Reload reads the
 * file into events_ and rebuilds the station list, then ShowEvents filters events_ into shown_ and
 * fills the table. Choosing a station repeats only the second step, without touching the file. The
 * CSV export writes shown_, so it matches the table in both filter and order.
 */
#include "ui/app/alarm_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <set>
#include <string>
#include <utility>

#include "drive/app/change_journal.h"
#include "drive/app/kelvara_app.h"
#include "ui/app/history_table.h"
#include "ui/widgets/prompter.h"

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
    history_ =
        new HistoryTable(QStringLiteral("alarm"), filters,
                         {QStringLiteral("时间"), QStringLiteral("站号"), QStringLiteral("驱动器"),
                          QStringLiteral("报警代码"), QStringLiteral("报警名称")},
                         this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(history_);
    resize(760, 480);

    connect(station_, &QComboBox::currentIndexChanged, this, &AlarmDialog::ShowEvents);
    connect(history_, &HistoryTable::ReloadClicked, this, &AlarmDialog::Reload);
    connect(history_, &HistoryTable::ExportClicked, this, &AlarmDialog::ExportCsv);
    // Comes last because Reload uses the station box and the table created above.
    Reload();
}

void AlarmDialog::Reload() {
    AlarmHistoryRead read = ReadAlarmHistory(path_);
    events_ = std::move(read.events);
    malformedLines_ = read.malformedLines;
    // The "全部" entry carries no data, so an invalid variant means that no single station is
    // chosen.
    const QVariant chosen = station_->currentData();
    {
        // Clearing and refilling the box changes its current index, which would run ShowEvents
        // against a half-built list. The blocker ends with this scope, and ShowEvents is then
        // called once directly.
        const QSignalBlocker quiet(station_);
        station_->clear();
        station_->addItem(QStringLiteral("全部"));
        // The set drops duplicates and sorts: events from stations 3, 1, 3 give the entries 1 and
        // 3.
        std::set<int> stations;
        for (const AlarmEvent& e : events_) {
            stations.insert(e.station);
        }
        for (const int s : stations) {
            station_->addItem(QString::number(s), s);
        }
        if (chosen.isValid()) {
            int at = station_->findData(chosen);
            // A chosen station that no longer occurs in the file is added back at the end. Without
            // this the box would fall back to "全部" and the filter would widen unasked.
            if (at < 0) {
                station_->addItem(chosen.toString(), chosen);
                at = station_->count() - 1;
            }
            station_->setCurrentIndex(at);
        }
    }
    ShowEvents();
}

// Leaves the station at its default when "全部" is current, since that entry has no number to
// convert.
AlarmFilter AlarmDialog::Filter() const {
    AlarmFilter filter;
    if (station_->currentData().isValid()) {
        filter.station = station_->currentData().toInt();
    }
    return filter;
}

void AlarmDialog::ShowEvents() {
    shown_ = AlarmsNewestFirst(events_, Filter());
    std::vector<HistoryTable::Row> rows;
    rows.reserve(shown_.size());
    // The cells must keep the order of the headers given to HistoryTable in the constructor. Code
    // 0 stands for the alarm's end and stays unmarked.
    for (const AlarmEvent& e : shown_) {
        // An alarm coming stands out from its going.
        rows.push_back({{HistoryTable::ShownTime(e.time), QString::number(e.station),
                         QString::fromStdString(e.drive), QString::number(e.code),
                         QString::fromStdString(e.name)},
                        e.code != 0});
    }
    history_->ShowRows(rows);
    // Passes both sizes so the count can show how many events the filter left out.
    history_->ShowCount(shown_.size(), events_.size(), malformedLines_);
}

void AlarmDialog::ExportCsv() {
    const QString file = SaveCsvAs(AlarmCsv(shown_));
    // An empty name means the user cancelled or the write failed. SaveCsvAs has already reported a
    // failure, so nothing more is said here.
    if (!file.isEmpty()) {
        ThePrompter().Message(QStringLiteral("已导出到 ") + file, QStringLiteral("Success"),
                              PromptIcon::Information);
    }
}

// `kept` belongs to the caller and must be null before the first call. The file path is settled
// when the window is made; later calls read that same path again.
void ShowAlarmHistory(QWidget* parent, AlarmDialog*& kept) {
    if (kept == nullptr) {
        const CKelvaraApp& app = theApp();
        kept = new AlarmDialog(
            AlarmHistoryPath(app.journal != nullptr ? app.journal->Path()
                                                    : DefaultJournalPath(app.exeDir)),
            parent);
    } else {
        // Only needed for an existing window, as the constructor loads the file itself.
        kept->Reload();
    }
    kept->show();
    kept->raise();
    kept->activateWindow();
}

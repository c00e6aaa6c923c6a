/*
 * Shows the change journal in a table filtered by station, parameter text and date range. Reload
 * reads the file into entries_, refills the station box and calls ShowEntries, which filters
 * entries_ into shown_ and draws the rows. A change to a filter runs ShowEntries alone, so the
 * file is read only on opening and on reload. Filter reads the controls afresh at each call, which
 * makes them the single source of the filter's state.
 */
#include "ui/app/journal_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <string>
#include <utility>

#include "drive/app/change_journal.h"
#include "drive/app/kelvara_app.h"
#include "ui/app/history_table.h"

namespace {

// Milliseconds without a keystroke before the table is filtered by the typed text.
constexpr int kTypingPauseMs = 250;

// A date that limits the rows only while its box is ticked; it starts at
// today, where its calendar then opens.
QDateEdit* DateField(const QString& name, QCheckBox* use, QWidget* parent) {
    auto* field = new QDateEdit(QDate::currentDate(), parent);
    field->setObjectName(name);
    field->setCalendarPopup(true);
    field->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // Matches the box, which starts unticked; from then on its toggled signal enables and disables
    // the field.
    field->setEnabled(false);
    QObject::connect(use, &QCheckBox::toggled, field, &QWidget::setEnabled);
    return field;
}

QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

}  // namespace

JournalDialog::JournalDialog(std::filesystem::path path, QWidget* parent)
    : QDialog(parent), path_(std::move(path)) {
    setWindowTitle(QStringLiteral("修改记录"));
    setObjectName(QStringLiteral("journalDialog"));

    station_ = new QComboBox(this);
    station_->setObjectName(QStringLiteral("journalStation"));
    parameter_ = new QLineEdit(this);
    parameter_->setObjectName(QStringLiteral("journalParameter"));
    parameter_->setPlaceholderText(QStringLiteral("参数号、名称或寄存器地址"));
    parameter_->setClearButtonEnabled(true);
    useFrom_ = new QCheckBox(QStringLiteral("从"), this);
    useFrom_->setObjectName(QStringLiteral("journalUseFrom"));
    from_ = DateField(QStringLiteral("journalFrom"), useFrom_, this);
    useUntil_ = new QCheckBox(QStringLiteral("至"), this);
    useUntil_->setObjectName(QStringLiteral("journalUseUntil"));
    until_ = DateField(QStringLiteral("journalUntil"), useUntil_, this);

    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("站号:"), this));
    filters->addWidget(station_);
    filters->addSpacing(12);
    filters->addWidget(new QLabel(QStringLiteral("参数:"), this));
    filters->addWidget(parameter_, 1);
    filters->addSpacing(12);
    filters->addWidget(new QLabel(QStringLiteral("日期:"), this));
    filters->addWidget(useFrom_);
    filters->addWidget(from_);
    filters->addWidget(useUntil_);
    filters->addWidget(until_);

    history_ =
        new HistoryTable(QStringLiteral("journal"), filters,
                         {QStringLiteral("时间"), QStringLiteral("站号"), QStringLiteral("驱动器"),
                          QStringLiteral("寄存器"), QStringLiteral("参数"), QStringLiteral("名称"),
                          QStringLiteral("原值"), QStringLiteral("新值"), QStringLiteral("接受"),
                          QStringLiteral("读回"), QStringLiteral("操作")},
                         this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(history_);
    resize(1000, 560);

    // Connected before the first Reload, which is why FillStations has to block the box's signals.
    connect(station_, &QComboBox::currentIndexChanged, this, &JournalDialog::ShowEntries);
    // Typing waits for a pause: a full journal takes a moment to filter.
    typing_.setSingleShot(true);
    typing_.setInterval(kTypingPauseMs);
    connect(&typing_, &QTimer::timeout, this, &JournalDialog::ShowEntries);
    // start() on a running timer restarts it, so the pause counts from the last keystroke. Two
    // keys 100 ms apart give one filter run, 250 ms after the second.
    connect(parameter_, &QLineEdit::textChanged, this, [this] { typing_.start(); });
    connect(from_, &QDateEdit::dateChanged, this, &JournalDialog::ShowEntries);
    connect(until_, &QDateEdit::dateChanged, this, &JournalDialog::ShowEntries);
    connect(useFrom_, &QCheckBox::toggled, this, &JournalDialog::ShowEntries);
    connect(useUntil_, &QCheckBox::toggled, this, &JournalDialog::ShowEntries);
    connect(history_, &HistoryTable::ReloadClicked, this, &JournalDialog::Reload);
    connect(history_, &HistoryTable::ExportClicked, this, &JournalDialog::ExportCsv);
    // Must follow the creation of the controls, since it fills the station box and reads every
    // filter.
    Reload();
}

void JournalDialog::Reload() {
    JournalRead read = ReadJournal(path_);
    entries_ = std::move(read.entries);
    malformedLines_ = read.malformedLines;
    // Needs the new entries_ for its list and has to run before ShowEntries, which filters by the
    // station it leaves selected.
    FillStations();
    ShowEntries();
}

// Rebuilds the station box from entries_ while keeping the user's choice. It draws nothing itself;
// Reload does that afterwards.
void JournalDialog::FillStations() {
    // Read before clear() drops the entries. It is invalid for "全部", which carries no data, and in
    // the empty box of the first call.
    const QVariant chosen = station_->currentData();
    // Holds until the function returns. Otherwise clear(), addItem() and setCurrentIndex() could
    // each trigger ShowEntries while the list is incomplete.
    const QSignalBlocker quiet(station_);
    station_->clear();
    station_->addItem(QStringLiteral("全部"));
    for (const int s : JournalStations(entries_)) {
        station_->addItem(QString::number(s), s);
    }
    // A station chosen before stays chosen, even when the file no longer has it.
    if (chosen.isValid()) {
        int at = station_->findData(chosen);
        // If station 5 was chosen and the reread file has none, 5 is appended and selected. The
        // table is then empty, where falling back to "全部" would show other stations' rows.
        if (at < 0) {
            station_->addItem(chosen.toString(), chosen);
            at = station_->count() - 1;
        }
        station_->setCurrentIndex(at);
    }
}

// Collects the filter from the controls. A station of "全部" and an unticked date box leave their
// fields at the defaults, so a date set in a disabled field has no effect.
JournalFilter JournalDialog::Filter() const {
    JournalFilter filter;
    if (station_->currentData().isValid()) {
        filter.station = station_->currentData().toInt();
    }
    // Passed on as typed, in UTF-8, and also when it is empty.
    filter.parameter = parameter_->text().toStdString();
    if (useFrom_->isChecked()) {
        const QDate from = from_->date();
        // The limits are built from the calendar date as local days, not as UTC, so they fit the
        // dates the user picks.
        filter.from = LocalDayStart(from.year(), from.month(), from.day());
    }
    if (useUntil_->isChecked()) {
        const QDate until = until_->date();
        filter.until = LocalDayAfter(until.year(), until.month(), until.day());
    }
    return filter;
}

void JournalDialog::ShowEntries() {
    // This run already uses the text typed so far, so a pending timer would only repeat the same
    // work.
    typing_.stop();
    shown_ = NewestFirst(entries_, Filter());
    std::vector<HistoryTable::Row> rows;
    rows.reserve(shown_.size());
    for (const JournalEntry& e : shown_) {
        // What did not land as written is what the reader looks for.
        const bool differs = !e.accepted || (e.readBack && *e.readBack != e.newValue);
        // A missing old value is shown as "未知" and a missing read-back as an empty cell. The tests
        // ask whether a value is present, so a stored 0 still appears as 0.
        rows.push_back(
            {{HistoryTable::ShownTime(e.time), QString::number(e.station), Text(e.drive),
              QString::number(e.reg), Text(e.paramNumber), Text(e.paramName),
              e.oldValue ? QString::number(*e.oldValue) : QStringLiteral("未知"),
              QString::number(e.newValue), e.accepted ? QStringLiteral("是") : QStringLiteral("否"),
              e.readBack ? QString::number(*e.readBack) : QString(), Text(e.action)},
             differs});
    }
    history_->ShowRows(rows);
    // Gives the unfiltered total too, so the reader can see that a filter hides rows.
    history_->ShowCount(shown_.size(), entries_.size(), malformedLines_);
}

// Filters entries_ again because shown_ is in newest-first order. The file name returned is
// ignored, so a successful export ends without a message.
void JournalDialog::ExportCsv() {
    // The rows shown, oldest first: the file kelvaractl journal --csv writes.
    SaveCsvAs(JournalCsv(MatchingEntries(entries_, Filter())));
}

// Opens the journal window or brings the existing one to the front. `kept` is the caller's pointer
// and must be null before the first call, as it alone decides whether a window is made.
void ShowJournalWindow(QWidget* parent, JournalDialog*& kept) {
    if (kept == nullptr) {
        const CKelvaraApp& app = theApp();
        // Uses the open journal's own path if there is one and otherwise derives it from the
        // program's directory. The choice is made once, when the window is created.
        kept = new JournalDialog(
            app.journal != nullptr ? app.journal->Path() : UserJournalPath(app.exeDir), parent);
    } else {
        // A kept window still has the rows of its last read; a new one has just loaded them in its
        // constructor.
        kept->Reload();
    }
    kept->show();
    // show() alone would leave an already visible window behind the others.
    kept->raise();
    kept->activateWindow();
}

/*
 * Shows the current alarm as a red label and hands the codes it is told to the alarm history. Seen
 * records first and then updates the label, while LinkClosed only hides it and writes nothing.
 * shown_ holds the displayed code and is empty exactly while the pane is hidden, which keeps
 * VisibilityChanged from being emitted for repeats.
 */
#include "ui/app/alarm_pane.h"

#include <QMouseEvent>

#include "base/register_map.h"
#include "base/text_util.h"
#include "drive/app/change_journal.h"
#include "drive/app/kelvara_app.h"
#include "drive/status/alarm_history.h"
#include "drive/status/status_alarm.h"

AlarmPane::AlarmPane(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("alarmPane"));
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("QLabel { background: #d00000; color: white; padding: 0 6px; }"));
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("单击查看状态监控"));
    hide();
}

// Defined here because the unique_ptr needs the complete AlarmHistory type to delete it, and the
// header only declares it.
AlarmPane::~AlarmPane() = default;

void AlarmPane::Seen(std::uint16_t code) {
    const CKelvaraApp& app = theApp();
    if (app.connected == 0) {
        return;
    }
    // Comes before the early returns below, so the history is also told of code 0 and of repeated
    // codes.
    Record(code);
    if (code == 0) {
        LinkClosed();
        return;
    }
    if (shown_ == code) {
        return;
    }
    shown_ = code;
    setText(QString::fromStdU16String(AlarmBarText(app.cfg, code)));
    // Follows each new text, since alarm names differ in length.
    setFixedWidth(sizeHint().width());
    show();
    emit VisibilityChanged();
}

void AlarmPane::LinkClosed() {
    if (!shown_) {
        return;
    }
    shown_.reset();
    hide();
    emit VisibilityChanged();
}

void AlarmPane::Record(std::uint16_t code) {
    CKelvaraApp& app = theApp();
    // The history is opened at the first recorded code, and its path then stays for the pane's
    // lifetime.
    if (!history_) {
        const std::filesystem::path journal =
            app.journal != nullptr ? app.journal->Path() : DefaultJournalPath(app.exeDir);
        history_ = std::make_unique<AlarmHistory>(AlarmHistoryPath(journal));
    }
    // The drive's identity as the journal records it, so both files name a
    // drive the same way.
    const std::string drive = JournalDriveName(app);
    history_->Note(app.station, drive, code, U16ToUtf8(AlarmName(app.cfg, code)));
}

void AlarmPane::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit Clicked();
    }
    QLabel::mousePressEvent(event);
}

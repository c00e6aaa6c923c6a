#include "ui/widgets/focus_in_texts.h"

#include <QFocusEvent>
#include <QLineEdit>

void FocusInTexts::Note(QObject* watched, const QEvent* event) {
    if (event->type() != QEvent::FocusIn) {
        return;
    }
    const auto* edit = qobject_cast<const QLineEdit*>(watched);
    if (edit == nullptr) {
        return;
    }
    const auto reason = static_cast<const QFocusEvent*>(event)->reason();
    if ((reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) &&
        texts_.count(edit) != 0) {
        return;
    }
    texts_[edit] = edit->text();
}

bool FocusInTexts::ChangedSinceFocusIn(const QLineEdit* edit) const {
    const auto it = texts_.find(edit);
    return it != texts_.end() && it->second != edit->text();
}

void FocusInTexts::Rebase(const QLineEdit* edit) {
    const auto it = texts_.find(edit);
    if (it != texts_.end()) {
        it->second = edit->text();
    }
}

/*
 * Keeps a refresh from overwriting what the user is typing. Note records an edit's text on
 * focus-in, ShowOrHold compares against it and either runs the refresh or holds it, and Left runs
 * a held one unless the user's text was written.
 */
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
    inside_.insert(edit);
    const auto reason = static_cast<const QFocusEvent*>(event)->reason();
    // Coming back from another window or a popup is no new entry: with "5" recorded and "57"
    // typed, the base stays "5" and the edit still counts as changed.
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

void FocusInTexts::ShowOrHold(const QLineEdit* edit, std::function<void()> show) {
    if (inside_.count(edit) != 0 && ChangedSinceFocusIn(edit)) {
        // A newer refresh replaces the held one, so only the latest is shown.
        held_[edit] = std::move(show);
        return;
    }
    held_.erase(edit);
    show();
}

void FocusInTexts::Left(const QLineEdit* edit, bool written) {
    inside_.erase(edit);
    const auto it = held_.find(edit);
    if (it == held_.end()) {
        return;
    }
    // Taken out of the map before it runs, so the call may itself use ShowOrHold on this edit.
    std::function<void()> show = std::move(it->second);
    held_.erase(it);
    if (!written) {
        show();
    }
}

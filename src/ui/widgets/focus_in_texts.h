#pragma once
// Remembers each field's text as the user moved into it. Pages that write a
// field to the drive when the user leaves it write only when this text has
// changed, so tabbing through untouched fields sends nothing.

#include <QString>
#include <functional>
#include <unordered_map>
#include <unordered_set>

class QEvent;
class QLineEdit;
class QObject;

class FocusInTexts {
public:
    // Fed from the page's event filter. Focus coming back from another window
    // (a message box, the popup of a list) keeps the text noted before, so an
    // edit the user has not finished stays pending.
    void Note(QObject* watched, const QEvent* event);
    // True when the field has taken the focus and its text differs from the
    // text it had then.
    bool ChangedSinceFocusIn(const QLineEdit* edit) const;
    // The page itself has shown a new value (a read-back): that is not a change
    // of the user's.
    void Rebase(const QLineEdit* edit);
    // A value read from the drive for `edit`: `show` runs now, unless the user
    // is typing in the field (entered and not left, its text changed): then
    // it runs when the field is left without the typed text being written.
    void ShowOrHold(const QLineEdit* edit, std::function<void()> show);
    // The user left the field; `written`: its typed text goes to the drive,
    // whose own read-back then replaces any value held.
    void Left(const QLineEdit* edit, bool written);

private:
    std::unordered_map<const QObject*, QString> texts_;
    std::unordered_map<const QObject*, std::function<void()>> held_;
    std::unordered_set<const QObject*> inside_;  // entered and not left
};

#include "ui/widgets/number_edit.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>

#include "base/num_edit_rules.h"

std::optional<char16_t> TypedCharacter(const QKeyEvent* event) {
    static const std::pair<QKeySequence::StandardKey, char16_t> kShortcuts[] = {
        {QKeySequence::SelectAll, 1}, {QKeySequence::Copy, 3},  {QKeySequence::Paste, 22},
        {QKeySequence::Cut, 24},      {QKeySequence::Redo, 25}, {QKeySequence::Undo, 26},
    };
    for (const auto& [key, code] : kShortcuts) {
        if (event->matches(key)) {
            return code;
        }
    }
    switch (event->key()) {
        case Qt::Key_Backspace:
            return numedit::kBackspace;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Delete:
            return std::nullopt;
        default:
            break;
    }
    const QString text = event->text();
    if (text.size() != 1) {
        return std::nullopt;
    }
    const char16_t ch = text.at(0).unicode();
    // Other keys with a control code (Delete gives 127 on some systems) are
    // cursor or editing keys, not typed characters.
    if (ch == 127) {
        return std::nullopt;
    }
    return ch;
}

namespace {

// Posted behind the key presses queued at a rejection; when it arrives they
// have all been seen.
const QEvent::Type kQueueDrained = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

NumberEditBase::NumberEditBase(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textChanged, this, &NumberEditBase::OnTextChanged);
    connect(this, &QLineEdit::textEdited, this, &NumberEditBase::OnTextEdited);
    // Keys queued behind a refused one were typed for the text before the
    // refusal; once the caret or selection has moved since, they are not.
    connect(this, &QLineEdit::cursorPositionChanged, this, &NumberEditBase::StopDropping);
    connect(this, &QLineEdit::selectionChanged, this, &NumberEditBase::StopDropping);
}

void NumberEditBase::OnTextChanged() {
    if (HoldsNumber()) {
        lastNumber_ = text();
    }
}

void NumberEditBase::OnTextEdited() {
    // Typed characters have their own rule, applied once the key is handled.
    if (typing_ || HoldsNumber()) {
        return;
    }
    setText(lastNumber_);
    selectAll();
}

void NumberEditBase::DropQueuedKeys() {
    QCoreApplication::removePostedEvents(this, QEvent::KeyPress);
    if (!dropping_) {
        dropping_ = true;
        QCoreApplication::postEvent(this, new QEvent(kQueueDrained), Qt::LowEventPriority);
    }
}

bool NumberEditBase::event(QEvent* e) {
    if (e->type() == kQueueDrained) {
        dropping_ = false;
        return true;
    }
    if (dropping_ && (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease)) {
        e->accept();
        return true;
    }
    return QLineEdit::event(e);
}

void NumberEditF::SetRange(float lower, float upper) {
    lower_ = lower;
    upper_ = upper;
}

int NumberEditF::Verify() const {
    return static_cast<int>(numedit::VerifyFloat(text().toStdU16String(), lower_, upper_));
}

float NumberEditF::GetValue() const {
    return numedit::FloatValue(text().toStdU16String(), lower_, upper_);
}

bool NumberEditF::SetValue(float x) {
    if (!(x >= lower_ && x <= upper_)) {
        return false;
    }
    GetFormat(x);
    setText(QString::fromStdU16String(numedit::FormatFloat(x, decimals_)));
    return true;
}

std::string NumberEditF::GetFormat(float x) {
    return numedit::FloatFormat(x, decimals_);
}

void NumberEditF::keyPressEvent(QKeyEvent* event) {
    const auto ch = TypedCharacter(event);
    if (!ch) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (*ch == numedit::kSpace) {
        event->accept();
        return;
    }
    const QString before = text();
    const float prev = GetValue();
    typing_ = true;
    QLineEdit::keyPressEvent(event);
    typing_ = false;
    if (Verify() != 0) {
        // When the previous value itself is out of range (an empty or
        // invalid text read as 0), put the previous text back instead.
        if (!SetValue(prev)) {
            setText(before);
        }
        selectAll();
        DropQueuedKeys();
        return;
    }
    GetFormat(GetValue());
}

void NumberEditI::SetRange(int lower, int upper) {
    lower_ = lower;
    upper_ = upper;
}

int NumberEditI::GetValue() const {
    return numedit::IntValue(text().toStdU16String());
}

bool NumberEditI::SetValue(int n) {
    if (n < lower_ || n > upper_) {
        return false;
    }
    setText(QString::number(n));
    return true;
}

bool NumberEditI::HoldsNumber() const {
    // A lone sign is where a negative number starts.
    return numedit::IsIntText(text().toStdU16String()) ||
           (signed_ && text() == QStringLiteral("-"));
}

bool NumberEditI::HasDigits() const {
    return numedit::IsIntText(text().toStdU16String());
}

void NumberEditI::keyPressEvent(QKeyEvent* event) {
    const auto ch = TypedCharacter(event);
    if (signed_ && ch == u'-') {
        // Judged before the field takes it: a page reading the text as it is
        // edited would see a second sign as a 0 and put that in its place.
        const int from = hasSelectedText() ? selectionStart() : cursorPosition();
        const int to = hasSelectedText() ? selectionEnd() : from;
        const QString after = text().left(from) + u'-' + text().mid(to);
        if (after == QStringLiteral("-") || numedit::IsIntText(after.toStdU16String())) {
            QLineEdit::keyPressEvent(event);
            return;
        }
        selectAll();
        DropQueuedKeys();
        event->accept();
        return;
    }
    if (!ch || numedit::IntFieldAccepts(*ch)) {
        // Backspace over the last digit is undone by the text check like any
        // other edit that leaves no number.
        QLineEdit::keyPressEvent(event);
        return;
    }
    const int prev = GetValue();
    SetValue(prev);
    selectAll();
    DropQueuedKeys();
    event->accept();
}

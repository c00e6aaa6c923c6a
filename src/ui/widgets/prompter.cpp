/*
 * Shows message boxes, file dialogs and the colour dialog for callers that go through
 * ThePrompter(), which hands out the installed prompter or else the Qt one. The Qt dialogs block
 * their caller in a nested event loop, so timers and queued calls keep running meanwhile and may
 * ask again. The set of open boxes keeps such a repeat from stacking the same message.
 */
#include "ui/widgets/prompter.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSet>

namespace {

// Null selects the Qt prompter. The pointer is never deleted here, so an installed prompter must
// outlive its use or be replaced first.
Prompter* g_installed = nullptr;

// Null while no window of the application is active; the dialog then opens without a parent.
QWidget* BoxParent() {
    return QApplication::activeWindow();
}

// Caption and text of every message box open now.
QSet<QString>& OpenBoxes() {
    static QSet<QString> open;
    return open;
}

QString Effective(const QString& caption) {
    return caption.isEmpty() ? AppCaption() : caption;
}

}  // namespace

QString AppCaption() {
    return QStringLiteral("Kelvara");
}

PromptResult QtPrompter::Message(const QString& text, const QString& caption, PromptIcon icon,
                                 PromptButtons buttons) {
    QMessageBox::Icon qicon = QMessageBox::NoIcon;
    switch (icon) {
        case PromptIcon::None:
            break;
        case PromptIcon::Information:
            qicon = QMessageBox::Information;
            break;
        case PromptIcon::Warning:
            qicon = QMessageBox::Warning;
            break;
        case PromptIcon::Error:
            qicon = QMessageBox::Critical;
            break;
        case PromptIcon::Question:
            qicon = QMessageBox::Question;
            break;
    }
    QMessageBox::StandardButtons qbuttons = QMessageBox::Ok;
    switch (buttons) {
        case PromptButtons::Ok:
            break;
        case PromptButtons::OkCancel:
        case PromptButtons::OkCancelDefaultCancel:
            qbuttons = QMessageBox::Ok | QMessageBox::Cancel;
            break;
        case PromptButtons::YesNo:
            qbuttons = QMessageBox::Yes | QMessageBox::No;
            break;
        case PromptButtons::YesNoCancel:
            qbuttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
            break;
        case PromptButtons::RetryCancel:
            qbuttons = QMessageBox::Retry | QMessageBox::Cancel;
            break;
    }
    // The answer when the user makes no choice. For YesNo it is Cancel although the box has no
    // such button, so callers must handle Cancel there as well.
    const PromptResult escape =
        buttons == PromptButtons::Ok ? PromptResult::Ok : PromptResult::Cancel;
    // The null character keeps caption "A" with text "BC" apart from "AB" with "C". An empty
    // caption counts as the application's own, as it does on screen.
    const QString key = Effective(caption) + QChar(0) + text;
    // The same message is already on screen: the repeat is answered at once without the user, and
    // with Cancel wherever there is a choice, so it never passes for consent.
    if (OpenBoxes().contains(key)) {
        return escape;
    }
    // Must be entered before exec() and removed after it, because repeats arrive while exec() is
    // running.
    OpenBoxes().insert(key);
    QMessageBox box(qicon, Effective(caption), text, qbuttons, BoxParent());
    if (buttons == PromptButtons::OkCancelDefaultCancel) {
        box.setDefaultButton(QMessageBox::Cancel);
    }
    const int answer = box.exec();
    OpenBoxes().remove(key);
    switch (answer) {
        case QMessageBox::Cancel:
            return PromptResult::Cancel;
        case QMessageBox::Yes:
            return PromptResult::Yes;
        case QMessageBox::No:
            return PromptResult::No;
        case QMessageBox::Retry:
            return PromptResult::Retry;
        case QMessageBox::Ok:
            return PromptResult::Ok;
        default:
            // Closed with the window's close button: the box's escape choice.
            return escape;
    }
}

QString QtPrompter::OpenFile(const QString& caption, const QString& dir, const QString& filter) {
    return QFileDialog::getOpenFileName(BoxParent(), caption, dir, filter);
}

QString QtPrompter::SaveFile(const QString& caption, const QString& dir, const QString& filter,
                             const QString& defaultSuffix) {
    QFileDialog dialog(BoxParent(), caption, dir, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    // Cancelling gives an empty name, which callers must check before writing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}

QString QtPrompter::SaveFileWithType(const QString& caption, const QString& dir,
                                     const QString& filter, int* chosenFilter) {
    QFileDialog dialog(BoxParent(), caption, dir, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The caller adds the type's suffix to the name chosen here, so only the
    // caller can ask about the file that would really be replaced.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    // Position of the chosen entry in the filter string: picking B in "A (*.a);;B (*.b)" gives 1,
    // and text not found gives -1. After a cancel the caller's value is left untouched.
    if (chosenFilter != nullptr) {
        *chosenFilter = static_cast<int>(
            filter.split(QStringLiteral(";;")).indexOf(dialog.selectedNameFilter()));
    }
    return dialog.selectedFiles().constFirst();
}

// For prompters that only provide SaveFile(): the type is worked out from the name's ending
// instead of the user's pick in the dialog.
QString Prompter::SaveFileWithType(const QString& caption, const QString& dir,
                                   const QString& filter, int* chosenFilter) {
    const QString name = SaveFile(caption, dir, filter, QString());
    const QString fileName = QFileInfo(name).fileName();
    const QStringList entries = filter.split(QStringLiteral(";;"));
    // Starts from the last entry, which stands when no pattern matches. With "Text (*.txt);;All
    // (*.*)", "a.txt" gives 0 and "a.bin" gives 1. Unlike the Qt dialog version, this also writes
    // the index when the name is empty.
    if (chosenFilter != nullptr) {
        *chosenFilter = static_cast<int>(entries.size()) - 1;
        for (int i = 0; i < entries.size(); ++i) {
            const QString& e = entries[i];
            // Takes what lies between the first opening and the last closing bracket: "Data (*.csv
            // *.txt)" yields "*.csv" and "*.txt".
            const auto open = e.indexOf(u'(');
            const auto close = e.lastIndexOf(u')');
            const QStringList patterns =
                e.mid(open + 1, close - open - 1).split(u' ', Qt::SkipEmptyParts);
            bool matched = false;
            // "*.*" is passed over so that a catch-all listed early cannot hide a more exact
            // entry. Matching is case-sensitive: "A.CSV" does not fit "*.csv".
            for (const QString& pattern : patterns) {
                matched = matched ||
                          (pattern != QStringLiteral("*.*") &&
                           QRegularExpression::fromWildcard(pattern).match(fileName).hasMatch());
            }
            if (matched) {
                *chosenFilter = i;
                // The first matching entry wins when several share a pattern.
                break;
            }
        }
    }
    return name;
}

std::optional<QColor> QtPrompter::ChooseColor(const QColor& initial) {
    const QColor c = QColorDialog::getColor(initial, BoxParent());
    // A cancelled dialog returns an invalid colour, passed on as nullopt so it cannot be taken for
    // a choice.
    if (!c.isValid()) {
        return std::nullopt;
    }
    return c;
}

Prompter& ThePrompter() {
    static QtPrompter qtPrompter;
    return g_installed != nullptr ? *g_installed : qtPrompter;
}

// Hands back the earlier prompter so the caller can restore it; null, given or returned, means the
// Qt one.
Prompter* SetPrompter(Prompter* p) {
    Prompter* previous = g_installed;
    g_installed = p;
    return previous;
}

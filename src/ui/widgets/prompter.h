#pragma once
// Everything that asks the user something in a modal box goes through the
// Prompter: message boxes, file dialogs and the colour chooser. The program
// installs the Qt one; tests install a RecordingPrompter (recording_prompter.h)
// and read what would have been shown instead of blocking.
//
// Use: ThePrompter().Message(text, caption, PromptIcon::Error);
// An empty caption means the application's name, as for boxes without a
// caption of their own.

#include <QColor>
#include <QString>
#include <optional>

class QWidget;

enum class PromptIcon { None, Information, Warning, Error, Question };
// OkCancelDefaultCancel: as OkCancel, with Cancel the default (Enter) button.
enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, OkCancelDefaultCancel };
enum class PromptResult { Ok, Cancel, Yes, No, Retry };

// The caption of boxes that have none of their own.
QString AppCaption();

class Prompter {
public:
    virtual ~Prompter() = default;
    virtual PromptResult Message(const QString& text, const QString& caption = QString(),
                                 PromptIcon icon = PromptIcon::None,
                                 PromptButtons buttons = PromptButtons::Ok) = 0;
    // File name chosen, or empty when cancelled. filter like "参数文件 (*.dat)".
    virtual QString OpenFile(const QString& caption, const QString& dir, const QString& filter) = 0;
    // As OpenFile; defaultSuffix ("dat") is added when the user typed none.
    virtual QString SaveFile(const QString& caption, const QString& dir, const QString& filter,
                             const QString& defaultSuffix) = 0;
    // The colour chosen, or nullopt when cancelled.
    virtual std::optional<QColor> ChooseColor(const QColor& initial) = 0;
    // As SaveFile (no suffix added, and no question about replacing a file:
    // the caller asks about the name it completes), and sets *chosenFilter to the position
    // (from 0) of the filter entry the user chose. The default asks SaveFile and
    // takes the first entry whose pattern matches the name, else the last entry.
    virtual QString SaveFileWithType(const QString& caption, const QString& dir,
                                     const QString& filter, int* chosenFilter);
};

// Modal Qt boxes parented to the active window. A box whose caption and text
// are those of a box still open is not shown again on top of it (a poll or a
// late reply asking the same thing twice): it answers as if closed.
class QtPrompter : public Prompter {
public:
    PromptResult Message(const QString& text, const QString& caption, PromptIcon icon,
                         PromptButtons buttons) override;
    QString OpenFile(const QString& caption, const QString& dir, const QString& filter) override;
    QString SaveFile(const QString& caption, const QString& dir, const QString& filter,
                     const QString& defaultSuffix) override;
    std::optional<QColor> ChooseColor(const QColor& initial) override;
    QString SaveFileWithType(const QString& caption, const QString& dir, const QString& filter,
                             int* chosenFilter) override;
};

// The prompter in use (a QtPrompter unless one was installed).
Prompter& ThePrompter();
// Installs p (not owned; nullptr restores the Qt one); returns the previous one.
Prompter* SetPrompter(Prompter* p);

/*
 * Each call logs what was asked and then answers from the front of a scripted queue, so nothing
 * waits for a user. Message boxes and colour requests have a queue each, while the open and save
 * dialogs share one, so file replies must be queued in the order the dialogs will come. The object
 * takes over as the program's prompter for exactly its own lifetime.
 */
#include "ui/widgets/recording_prompter.h"

// Nested recorders must be destroyed in reverse order, as each puts back the one it found.
RecordingPrompter::RecordingPrompter() : previous_(SetPrompter(this)) {}

RecordingPrompter::~RecordingPrompter() {
    SetPrompter(previous_);
}

void RecordingPrompter::Clear() {
    // Only the log is emptied; queued replies and onMessage stay in force.
    messages.clear();
    fileDialogs.clear();
    colorRequests.clear();
}

PromptResult RecordingPrompter::Message(const QString& text, const QString& caption,
                                        PromptIcon icon, PromptButtons buttons) {
    messages.push_back({text, caption.isEmpty() ? AppCaption() : caption, icon, buttons});
    if (onMessage) {
        onMessage(messages.back());
    }
    // Looked at after the callback, so onMessage may still queue the answer to this very box.
    if (!replies.empty()) {
        const PromptResult r = replies.front();
        replies.pop_front();
        return r;
    }
    const bool yesNo = buttons == PromptButtons::YesNo || buttons == PromptButtons::YesNoCancel;
    return yesNo ? PromptResult::Yes : PromptResult::Ok;
}

QString RecordingPrompter::OpenFile(const QString& caption, const QString& dir,
                                    const QString& filter) {
    fileDialogs.push_back({false, caption, dir, filter, QString()});
    if (fileReplies.empty()) {
        return {};
    }
    QString r = fileReplies.front();
    fileReplies.pop_front();
    return r;
}

QString RecordingPrompter::SaveFile(const QString& caption, const QString& dir,
                                    const QString& filter, const QString& defaultSuffix) {
    fileDialogs.push_back({true, caption, dir, filter, defaultSuffix});
    if (fileReplies.empty()) {
        return {};
    }
    QString r = fileReplies.front();
    fileReplies.pop_front();
    return r;
}

std::optional<QColor> RecordingPrompter::ChooseColor(const QColor& initial) {
    colorRequests.push_back(initial);
    if (colorReplies.empty()) {
        return std::nullopt;
    }
    auto r = colorReplies.front();
    colorReplies.pop_front();
    return r;
}

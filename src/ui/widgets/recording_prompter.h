#pragma once
// A Prompter for tests: records every box instead of showing it and answers
// from scripted replies. Install it for the test's lifetime:
//   RecordingPrompter prompts;   // installs itself, restores on destruction
//   ... click ...
//   ASSERT_EQ(prompts.messages.size(), 1u);
//   EXPECT_EQ(prompts.messages[0].text, u"伺服已断开!"_s);

#include <deque>
#include <functional>
#include <vector>

#include "ui/widgets/prompter.h"

class RecordingPrompter : public Prompter {
public:
    struct Shown {
        QString text;
        QString caption;  // the effective caption (AppCaption() when none was given)
        PromptIcon icon = PromptIcon::None;
        PromptButtons buttons = PromptButtons::Ok;
    };
    struct FileAsked {
        bool save = false;
        QString caption;
        QString dir;
        QString filter;
        QString defaultSuffix;
    };

    RecordingPrompter();
    ~RecordingPrompter() override;
    RecordingPrompter(const RecordingPrompter&) = delete;
    RecordingPrompter& operator=(const RecordingPrompter&) = delete;

    std::vector<Shown> messages;
    std::vector<FileAsked> fileDialogs;
    std::vector<QColor> colorRequests;

    // Answers used in order; when empty: Ok (or Yes for yes/no boxes), an
    // empty file name (cancelled), no colour (cancelled).
    std::deque<PromptResult> replies;
    std::deque<QString> fileReplies;
    std::deque<std::optional<QColor>> colorReplies;
    // Called with each box as it is shown, before it is answered: a test's
    // moment to change the world while the program waits for the user.
    std::function<void(const Shown&)> onMessage;

    // Text of the last box, or an empty string.
    QString LastText() const { return messages.empty() ? QString() : messages.back().text; }
    void Clear();

    PromptResult Message(const QString& text, const QString& caption, PromptIcon icon,
                         PromptButtons buttons) override;
    QString OpenFile(const QString& caption, const QString& dir, const QString& filter) override;
    QString SaveFile(const QString& caption, const QString& dir, const QString& filter,
                     const QString& defaultSuffix) override;
    std::optional<QColor> ChooseColor(const QColor& initial) override;

private:
    Prompter* previous_ = nullptr;
};

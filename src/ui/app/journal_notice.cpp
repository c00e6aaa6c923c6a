#include "ui/app/journal_notice.h"

#include <QString>

#include "ui/widgets/gui_mailbox.h"
#include "ui/widgets/prompter.h"

std::function<void(const std::string&)> JournalFailureNotice() {
    return [](const std::string& reason) {
        GuiMailbox::Send([reason] {
            ThePrompter().Message(QStringLiteral("修改记录无法写入，此后的写入不再记录：") +
                                      QString::fromStdString(reason),
                                  QStringLiteral("Warning"), PromptIcon::Warning);
        });
    };
}

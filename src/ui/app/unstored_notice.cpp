/*
 * Shows how many drive parameters are written but not yet stored, and puts a question about them
 * before the link is closed. Both parts take the count from UnstoredParametersNow at the moment
 * they run. The caller's action travels as `go` and runs at most once, either directly or from the
 * reply handler of the store job.
 */
#include "ui/app/unstored_notice.h"

#include <string>
#include <utility>

#include "drive/app/change_journal.h"
#include "drive/app/kelvara_app.h"
#include "drive/params/param_commands.h"
#include "drive/params/unstored_params.h"
#include "ui/params/unstored_now.h"
#include "ui/widgets/link_jobs.h"
#include "ui/widgets/prompter.h"

UnstoredNotice::UnstoredNotice(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("unstoredPane"));
    setStyleSheet(QStringLiteral("QLabel { color: #a05000; padding: 0 6px; }"));
    setToolTip(QStringLiteral("这些参数断电后将丢失；参数设置页的“固化驱动器参数”可保存"));
    hide();
}

void UnstoredNotice::Refresh() {
    const QString text = QString::fromStdU16String(UnstoredText(UnstoredParametersNow().size()));
    // Visibility is compared too, because isVisible is also false while a parent is hidden; equal
    // text alone does not prove the pane is on screen.
    if (text == this->text() && isVisible() == !text.isEmpty()) {
        return;
    }
    setText(text);
    // Has to follow setText, since the size hint depends on the text; an empty pane takes no
    // width.
    setFixedWidth(text.isEmpty() ? 0 : sizeHint().width());
    setVisible(!text.isEmpty());
    emit VisibilityChanged();
}

void AskBeforeClosingLink(QObject* owner, bool quitting, std::function<void()> go) {
    const std::size_t count = UnstoredParametersNow().size();
    if (count == 0) {
        go();
        return;
    }
    const PromptResult choice = ThePrompter().Message(
        QStringLiteral("驱动器有 %1 项参数写入后尚未固化，断电后将丢失。\n"
                       "是：先固化驱动器参数，再%2\n"
                       "否：不固化，直接%2\n"
                       "取消：返回")
            .arg(count)
            .arg(quitting ? QStringLiteral("退出") : QStringLiteral("断开连接")),
        QStringLiteral("参数未固化"), PromptIcon::Question, PromptButtons::YesNoCancel);
    if (choice == PromptResult::No) {
        go();
        return;
    }
    // Cancel and any other answer end here without running `go`.
    if (choice != PromptResult::Yes) {
        return;
    }
    struct Stored {
        bool ok = false;
        std::u16string errorText;
    };
    // `go` moves into the reply handler, so closing waits for the store's result and a failure
    // does not reach it.
    PostLinkJob(
        owner, LinkOwner::Priority::User,
        [quitting](LinkPort*&) {
            CKelvaraApp& app = theApp();
            const JournalActionScope action(
                app, quitting ? "store before quit" : "store before disconnect");
            Stored s;
            s.ok = SendDriveCommand(app, kStorePermanentlyRegister, s.errorText);
            return s;
        },
        [go = std::move(go)](const Stored& s) {
            if (!s.ok) {
                ThePrompter().Message(
                    QString::fromStdU16String(theApp().cfg.GetShowScreenText(kStoreFailedText) +
                                              s.errorText),
                    QStringLiteral("Fail"), PromptIcon::Error);
                return;
            }
            go();
        });
}

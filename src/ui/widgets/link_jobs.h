#pragma once
// Drive traffic from the window. The work runs on the link's thread; its
// result comes back through the GUI mailbox to the GUI thread, and only while
// the receiver still exists, so a page that is gone is never called back.

#include <QObject>
#include <QPointer>
#include <functional>
#include <string>
#include <utility>

#include "drive/app/kelvara_app.h"
#include "link/link_owner.h"
#include "ui/widgets/gui_mailbox.h"
#include "ui/widgets/page_base.h"

// A callable for the link thread that hands `value` to `show` on the GUI
// thread while `receiver` exists: a job's progress or its result. Made on the GUI
// thread, where the guard may be taken.
template <typename Show>
auto GuiReporter(QObject* receiver, Show show) {
    QPointer<QObject> alive(receiver);
    return [alive, show](auto value) {
        SendToGui(alive, [show, value = std::move(value)] { show(value); });
    };
}

// A callable for any thread that runs `act` on the GUI thread while
// `receiver` exists.
template <typename Act>
auto GuiCall(QObject* receiver, Act act) {
    auto call = GuiReporter(receiver, [act](bool) { act(); });
    return [call] { call(true); };
}

// Runs `work` on the link; its result goes to `done` on the GUI thread, or,
// when the job is dropped unrun (cancelled, a poll already queued, the link
// stopped), `dropped` runs there instead, so whoever waits for the answer
// always gets one. False when nothing was queued (the link has stopped).
template <typename Work, typename Done>
bool PostLinkJob(QObject* receiver, LinkOwner::Priority priority, Work work, Done done,
                 std::string key = {}, std::function<void()> dropped = {}) {
    auto deliver = GuiReporter(receiver, std::move(done));
    LinkOwner::Dropped onDropped;
    if (dropped) {
        onDropped = GuiCall(receiver, std::move(dropped));
    }
    return theApp().Link().Post(
        receiver, priority,
        [work = std::move(work), deliver](LinkPort*& port) mutable { deliver(work(port)); },
        std::move(key), std::move(onDropped));
}

namespace link_jobs_detail {

// A user's job of `page` whose mark (busy, or a field pending) is taken off
// when its result is handed to `done`, when the job is dropped, or at once
// when nothing was queued.
template <typename Work, typename Done, typename Unmark>
bool PostMarked(PageBase* page, Unmark unmark, Work work, Done done) {
    const bool queued = PostLinkJob(
        page, LinkOwner::Priority::User, std::move(work),
        [unmark, done = std::move(done)](auto result) {
            unmark();
            done(std::move(result));
        },
        {}, unmark);
    if (!queued) {
        unmark();
    }
    return queued;
}

}  // namespace link_jobs_detail

// A user's command of `page`: the page is busy (controls disabled) until the
// result is handed to `done` on the GUI thread; the rest of the window goes
// on. False, and nothing runs, while the page is busy with another command or
// once the link has stopped. `work` returns a value (its outcome).
template <typename Work, typename Done>
bool PostPageCommand(PageBase* page, Work work, Done done) {
    if (page->Busy()) {
        return false;
    }
    page->SetBusy(true);
    return link_jobs_detail::PostMarked(
        page, [page] { page->SetBusy(false); }, std::move(work), std::move(done));
}

// A field's write (or read) as the user leaves it: queued behind the page's
// earlier fields, so they reach the drive in the order left, while the page
// keeps taking input; `done` gets the outcome on the GUI thread.
template <typename Work, typename Done>
bool PostFieldCommand(PageBase* page, Work work, Done done) {
    page->AddFieldWork(1);
    return link_jobs_detail::PostMarked(
        page, [page] { page->AddFieldWork(-1); }, std::move(work), std::move(done));
}

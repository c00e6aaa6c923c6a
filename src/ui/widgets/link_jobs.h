#pragma once
// Drive traffic from the window. The work runs on the link's thread; its
// result comes back as a queued call on the GUI thread, and only while the
// receiver still exists, so a page that is gone is never called back.

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <string>
#include <utility>

#include "drive/app/kelvara_app.h"
#include "link/link_owner.h"
#include "ui/widgets/page_base.h"

// A callable for the link thread that hands `value` to `show` on the GUI
// thread while `receiver` exists: a job's progress or its result. Made on the GUI
// thread, where the guard may be taken.
template <typename Show>
auto GuiReporter(QObject* receiver, Show show) {
    QPointer<QObject> alive(receiver);
    return [alive, show](auto value) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [alive, show, value] {
                if (alive != nullptr) {
                    show(value);
                }
            },
            Qt::QueuedConnection);
    };
}

template <typename Work, typename Done>
bool PostLinkJob(QObject* receiver, LinkOwner::Priority priority, Work work, Done done,
                 std::string key = {}) {
    auto deliver = GuiReporter(receiver, std::move(done));
    return theApp().Link().Post(
        receiver, priority,
        [work = std::move(work), deliver](LinkPort*& port) mutable { deliver(work(port)); },
        std::move(key));
}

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
    const bool queued = PostLinkJob(page, LinkOwner::Priority::User, std::move(work),
                                    [page, done = std::move(done)](auto result) {
                                        page->SetBusy(false);
                                        done(std::move(result));
                                    });
    if (!queued) {
        page->SetBusy(false);
    }
    return queued;
}

// A field's write (or read) as the user leaves it: queued behind the page's
// earlier fields, so they reach the drive in the order left, while the page
// keeps taking input; `done` gets the outcome on the GUI thread.
template <typename Work, typename Done>
bool PostFieldCommand(PageBase* page, Work work, Done done) {
    page->AddFieldWork(1);
    const bool queued = PostLinkJob(page, LinkOwner::Priority::User, std::move(work),
                                    [page, done = std::move(done)](auto result) {
                                        page->AddFieldWork(-1);
                                        done(std::move(result));
                                    });
    if (!queued) {
        page->AddFieldWork(-1);
    }
    return queued;
}

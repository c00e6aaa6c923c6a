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

template <typename Work, typename Done>
bool PostLinkJob(QObject* receiver, LinkOwner::Priority priority, Work work, Done done,
                 std::string key = {}) {
    QPointer<QObject> alive(receiver);
    return theApp().Link().Post(
        receiver, priority,
        [alive, work = std::move(work), done = std::move(done)](LinkPort*& port) mutable {
            auto result = work(port);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [alive, done, result = std::move(result)]() mutable {
                    if (alive != nullptr) {
                        done(std::move(result));
                    }
                },
                Qt::QueuedConnection);
        },
        std::move(key));
}

// A callable for the link thread that hands `value` to `show` on the GUI
// thread while `receiver` exists: progress of a job under way. Made on the GUI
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

// A user's command that the window waits for: the work runs on the link
// thread after the job under way, ahead of every queued poll.
template <typename Work>
auto RunLinkCommand(const void* sender, Work work) {
    return theApp().Link().Call(sender, LinkOwner::Priority::User, std::move(work));
}

#pragma once
// Lets the link's thread finish what was queued and the window take its
// answers, for tests that act and then look at the outcome.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>

#include "drive/app/kelvara_app.h"
#include "link/link_owner.h"

inline void SettleLink(int timeoutMs = 30000) {
    LinkOwner& link = theApp().Link();
    QElapsedTimer spent;
    spent.start();
    // A few rounds: an answer taken may queue the next job (a read after a
    // write); a page's poll timer may add one more, which is fine to run too.
    for (int round = 0; round < 8 && spent.elapsed() < timeoutMs; ++round) {
        link.WaitFor(nullptr, std::chrono::milliseconds(timeoutMs));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (link.Idle()) {
            return;
        }
    }
}

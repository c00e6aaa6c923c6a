#pragma once
// Lets the link's thread finish what was queued and the window take its
// answers, for tests that act and then look at the outcome.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <condition_variable>
#include <mutex>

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

// Keeps the link's thread busy with a job of its own until released, so a
// test can look at a page while its command waits for the line.
class LinkHold {
public:
    LinkHold() {
        theApp().Link().Post(this, LinkOwner::Priority::User, [this](LinkPort*&) {
            std::unique_lock<std::mutex> lock(m_);
            entered_ = true;
            cv_.notify_all();
            cv_.wait(lock, [this] { return released_; });
        });
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [this] { return entered_; });
    }
    ~LinkHold() { Release(); }
    LinkHold(const LinkHold&) = delete;
    LinkHold& operator=(const LinkHold&) = delete;
    void Release() {
        std::lock_guard<std::mutex> lock(m_);
        released_ = true;
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool entered_ = false;
    bool released_ = false;
};

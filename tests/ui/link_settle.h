#pragma once
// Lets the link's thread finish what was queued and the window take its
// answers, for tests that act and then look at the outcome.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <condition_variable>
#include <memory>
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
        // An answer taken here may post a job that is over before Idle() is
        // asked, its own answer still queued: idle only counts once a few
        // more passes over the queue have found nothing new for the link.
        bool idle = true;
        for (int pass = 0; pass < 3 && idle; ++pass) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            idle = link.Idle();
        }
        if (idle) {
            return;
        }
    }
}

// Lets one sender's jobs run and their answers be taken, while others (a
// page's worker) may go on using the line. An answer may queue a follow-up
// of the same sender, hence a few rounds.
inline void SettleSender(const void* sender, int timeoutMs = 30000) {
    for (int round = 0; round < 3; ++round) {
        theApp().Link().WaitFor(sender, std::chrono::milliseconds(timeoutMs));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Keeps the link's thread busy with a job of its own until released, so a
// test can look at a page while its command waits for the line. The job
// shares its state, so it may still be waking up when the hold is gone.
class LinkHold {
public:
    LinkHold() : state_(std::make_shared<State>()) {
        theApp().Link().Post(this, LinkOwner::Priority::User, [state = state_](LinkPort*&) {
            std::unique_lock<std::mutex> lock(state->m);
            state->entered = true;
            state->cv.notify_all();
            state->cv.wait(lock, [&] { return state->released; });
        });
        std::unique_lock<std::mutex> lock(state_->m);
        state_->cv.wait(lock, [this] { return state_->entered; });
    }
    ~LinkHold() { Release(); }
    LinkHold(const LinkHold&) = delete;
    LinkHold& operator=(const LinkHold&) = delete;
    void Release() {
        std::lock_guard<std::mutex> lock(state_->m);
        state_->released = true;
        state_->cv.notify_all();
    }

private:
    struct State {
        std::mutex m;
        std::condition_variable cv;
        bool entered = false;
        bool released = false;
    };
    std::shared_ptr<State> state_;
};

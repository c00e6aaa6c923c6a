#pragma once
// The one thread that talks on the line. Everything that needs the drive hands
// it a job; jobs run one at a time and whole (a job may be a sequence of
// requests), so no two requests ever overlap on the wire and nobody but this
// thread touches the port.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

#include "link/modbus_link.h"

class LinkOwner {
public:
    // Runs on the link thread. The port may be swapped (opened, closed) by a job.
    using Job = std::function<void(LinkPort*& port)>;
    // Who queued a job: a page, the main window, a worker. Only compared.
    using Sender = const void*;
    // A user's command runs before every queued background job.
    enum class Priority { User, Background };
    // A job's answer when it will never run: cancelled, folded into the same
    // poll already queued, or left behind by a stop. Called once, on the
    // thread that dropped it, never under the owner's lock.
    using Dropped = std::function<void()>;

    LinkOwner();
    // Jobs see and may swap `port`, which this object closes when it stops.
    explicit LinkOwner(LinkPort*& port);
    ~LinkOwner();
    LinkOwner(const LinkOwner&) = delete;
    LinkOwner& operator=(const LinkOwner&) = delete;

    // Queues a job. A background job with a non-empty `key` is dropped when the
    // same sender already has one with that key queued: polls coalesce, so a
    // slow line slows the refresh, never its caller. Every job queued either
    // runs or has `dropped` called. False once stopped: nothing was queued and
    // `dropped` is not called, the caller sees it at once.
    bool Post(Sender sender, Priority priority, Job job, std::string key = {},
              Dropped dropped = {});

    // Runs `work(port)` on the link thread and waits for its result. For
    // threads that may wait on the line (workers, the command line); on the
    // link thread itself it runs at once. When the job cannot run (stopped,
    // or a background job cancelled while queued), `work` runs on the
    // caller's thread with no port instead.
    template <typename Work>
    auto Call(Sender sender, Priority priority, Work work)
        -> decltype(work(std::declval<LinkPort*&>()));

    // Drops the queued background jobs of one sender, or of all; each dropped
    // job gets its answer.
    void CancelBackground(Sender sender);
    void CancelAllBackground();
    // Waits until none of the sender's jobs is queued or running (nullptr: no
    // job at all); false when `limit` passed first.
    bool WaitFor(Sender sender, std::chrono::milliseconds limit);
    bool Idle();
    bool OnLinkThread() const { return std::this_thread::get_id() == threadId_.load(); }

    // Drops background work and runs the user's commands still queued; when
    // half of `limit` has passed, every later request fails at once so what is
    // left ends quickly. Then closes the port and ends the thread. False when
    // the thread had not ended within `limit`.
    bool Stop(std::chrono::milliseconds limit);
    // After a Stop that ended the thread: a new thread takes jobs again. The
    // object stays the same, so whoever holds it may go on using it.
    void Restart();
    bool Stopped() const;

private:
    struct Entry {
        Sender sender;
        Priority priority;
        std::string key;
        Job job;
        Dropped dropped;
    };
    // Answers the dropped jobs; the lock must not be held.
    static void AnswerDropped(std::deque<Entry>& dropped);
    void Run();
    void Arm();                           // link thread: the port's requests obey cancelled_
    bool HasWorkOf(Sender sender) const;  // under mutex_

    mutable std::mutex mutex_;
    std::mutex restartMutex_;  // one Restart at a time
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<Entry> user_;
    std::deque<Entry> background_;
    Sender running_ = nullptr;
    bool busy_ = false;
    bool stopping_ = false;
    bool ended_ = false;
    std::atomic<bool> cancelled_{false};
    LinkPort* ownPort_ = nullptr;
    LinkPort*& port_;  // touched on the link thread only
    std::atomic<std::thread::id> threadId_{};
    std::thread thread_;
};

template <typename Work>
auto LinkOwner::Call(Sender sender, Priority priority, Work work)
    -> decltype(work(std::declval<LinkPort*&>())) {
    using Result = decltype(work(std::declval<LinkPort*&>()));
    if (OnLinkThread()) {
        return work(port_);
    }
    auto promise = std::make_shared<std::promise<Result>>();
    auto future = promise->get_future();
    // Only the job holds the promise: a job dropped unrun (cancelled, or left
    // behind by a stop) breaks it, which wakes the caller below.
    const bool queued =
        Post(sender, priority, [promise = std::move(promise), &work](LinkPort*& port) {
            if constexpr (std::is_void_v<Result>) {
                work(port);
                promise->set_value();
            } else {
                promise->set_value(work(port));
            }
        });
    if (queued) {
        try {
            return future.get();
        } catch (const std::future_error&) {
            // dropped before it ran: handled below as if the link had stopped
        }
    }
    LinkPort* none = nullptr;
    return work(none);  // the job sees no port and fails as it would
}

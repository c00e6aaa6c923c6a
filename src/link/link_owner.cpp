#include "link/link_owner.h"

LinkOwner::LinkOwner() : LinkOwner(ownPort_) {}

LinkOwner::LinkOwner(LinkPort*& port) : port_(port) {
    thread_ = std::thread([this] { Run(); });
    threadId_ = thread_.get_id();
}

bool LinkOwner::Stopped() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopping_;
}

void LinkOwner::Restart() {
    std::lock_guard<std::mutex> one(restartMutex_);
    std::unique_lock<std::mutex> lock(mutex_);
    if (!ended_) {
        return;  // running, or a stop still waiting for its job
    }
    lock.unlock();
    if (thread_.joinable()) {
        thread_.join();
    }
    lock.lock();
    stopping_ = false;
    ended_ = false;
    cancelled_ = false;
    thread_ = std::thread([this] { Run(); });
    threadId_ = thread_.get_id();
}

LinkOwner::~LinkOwner() {
    Stop(std::chrono::seconds(10));
    if (thread_.joinable()) {
        // Stop gave up on a job that would not end; waiting for ever here
        // is still better than destroying the port under it.
        thread_.join();
    }
}

void LinkOwner::AnswerDropped(std::deque<Entry>& dropped) {
    for (Entry& e : dropped) {
        e.job = nullptr;  // what it holds goes first, as for a job that ran
        if (e.dropped) {
            e.dropped();
        }
    }
    dropped.clear();
}

bool LinkOwner::Post(Sender sender, Priority priority, Job job, std::string key, Dropped dropped) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) {
            return false;
        }
        auto& queue = priority == Priority::User ? user_ : background_;
        bool folded = false;
        if (!key.empty()) {
            for (const Entry& e : queue) {
                folded = folded || (e.sender == sender && e.key == key);
            }
        }
        if (!folded) {
            queue.push_back(
                Entry{sender, priority, std::move(key), std::move(job), std::move(dropped)});
            wake_.notify_one();
            return true;
        }
    }
    // The queued one will do; this one still answers.
    job = nullptr;
    if (dropped) {
        dropped();
    }
    return true;
}

void LinkOwner::CancelBackground(Sender sender) {
    std::deque<Entry> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = background_.begin(); it != background_.end();) {
            if (it->sender == sender) {
                dropped.push_back(std::move(*it));
                it = background_.erase(it);
            } else {
                ++it;
            }
        }
        done_.notify_all();
    }
    AnswerDropped(dropped);
}

void LinkOwner::CancelAllBackground() {
    std::deque<Entry> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dropped.swap(background_);
        done_.notify_all();
    }
    AnswerDropped(dropped);
}

bool LinkOwner::HasWorkOf(Sender sender) const {
    if (sender == nullptr) {
        return busy_ || !user_.empty() || !background_.empty();
    }
    if (busy_ && running_ == sender) {
        return true;
    }
    for (const auto* queue : {&user_, &background_}) {
        for (const Entry& e : *queue) {
            if (e.sender == sender) {
                return true;
            }
        }
    }
    return false;
}

bool LinkOwner::WaitFor(Sender sender, std::chrono::milliseconds limit) {
    if (OnLinkThread()) {
        return false;  // a job waiting for itself would never end
    }
    std::unique_lock<std::mutex> lock(mutex_);
    return done_.wait_for(lock, limit, [&] { return ended_ || !HasWorkOf(sender); });
}

bool LinkOwner::Idle() {
    std::lock_guard<std::mutex> lock(mutex_);
    return !HasWorkOf(nullptr);
}

bool LinkOwner::Stop(std::chrono::milliseconds limit) {
    {
        std::deque<Entry> dropped;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!stopping_) {
                stopping_ = true;
                dropped.swap(background_);
                wake_.notify_one();
            }
        }
        AnswerDropped(dropped);
    }
    if (OnLinkThread()) {
        return false;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // The user's commands still queued (a stop of the drive's sampling, say)
    // get half the time to run as usual; then every later request fails at
    // once, so what is left ends quickly.
    bool ended = done_.wait_for(lock, limit / 2, [this] { return ended_; });
    if (!ended) {
        cancelled_ = true;
        ended = done_.wait_for(lock, limit - limit / 2, [this] { return ended_; });
    }
    lock.unlock();
    if (ended) {
        // A worker's Restart may race this stop; the thread object is
        // joined by one of them only, and never a thread started after.
        std::lock_guard<std::mutex> one(restartMutex_);
        std::lock_guard<std::mutex> state(mutex_);
        if (ended_ && thread_.joinable()) {
            thread_.join();
        }
    }
    return ended;
}

void LinkOwner::Arm() {
    if (port_ != nullptr) {
        port_->cancel = &cancelled_;
    }
}

void LinkOwner::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !user_.empty() || !background_.empty(); });
        if (user_.empty() && background_.empty()) {
            break;  // stopping and nothing left
        }
        auto& queue = !user_.empty() ? user_ : background_;
        Entry entry = std::move(queue.front());
        queue.pop_front();
        busy_ = true;
        running_ = entry.sender;
        lock.unlock();
        Arm();
        entry.job(port_);
        Arm();                // the job may have opened another port
        entry.job = nullptr;  // whatever it holds goes before the next job starts
        lock.lock();
        busy_ = false;
        running_ = nullptr;
        done_.notify_all();
    }
    lock.unlock();
    CloseLink(port_);
    lock.lock();
    ended_ = true;
    done_.notify_all();
}

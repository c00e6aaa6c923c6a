// The link's one thread: order, coalescing, cancelling and a bounded stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "drive/app/kelvara_app.h"
#include "link/link_owner.h"
#include "link/link_requests_ex.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using Priority = LinkOwner::Priority;

// A line on which nothing ever answers: every read waits out its time-out.
class SilentLine : public ByteLine {
public:
    explicit SilentLine(std::atomic<int>& writes) : writes_(writes) {}
    long Read(std::uint8_t*, std::size_t, std::chrono::microseconds timeout) override {
        std::this_thread::sleep_for(timeout);
        return 0;
    }
    bool Write(const std::uint8_t*, std::size_t, std::chrono::milliseconds) override {
        ++writes_;
        return true;
    }
    bool WaitInput(std::chrono::milliseconds) override { return false; }
    void FlushInput() override {}
    bool Lost() override { return false; }

private:
    std::atomic<int>& writes_;  // outlives the line, which the owner closes
};

// Holds the link thread until released, so the test can queue behind it.
// Declared before the owner: the link thread may still be leaving the gate
// when the test ends, and the owner's end joins that thread.
class Gate {
public:
    void Block(LinkOwner& owner, const void* sender) {
        owner.Post(sender, Priority::User, [this](LinkPort*&) {
            std::unique_lock<std::mutex> lock(m_);
            entered_ = true;
            cv_.notify_all();
            cv_.wait(lock, [this] { return open_; });
        });
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [this] { return entered_; });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(m_);
        open_ = true;
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool entered_ = false;
    bool open_ = false;
};

struct Log {
    std::mutex m;
    std::vector<std::string> order;
    LinkOwner::Job Add(std::string name) {
        return [this, name](LinkPort*&) {
            std::lock_guard<std::mutex> lock(m);
            order.push_back(name);
        };
    }
};

char kPage;
char kOther;

TEST(LinkOwner, UserCommandsGoAheadOfQueuedPollsAndEachKindKeepsItsOrder) {
    Gate gate;
    LinkOwner owner;
    Log log;
    gate.Block(owner, &kPage);
    owner.Post(&kPage, Priority::Background, log.Add("poll1"));
    owner.Post(&kPage, Priority::Background, log.Add("poll2"));
    owner.Post(&kPage, Priority::User, log.Add("write1"));
    owner.Post(&kOther, Priority::User, log.Add("write2"));
    gate.Open();
    ASSERT_TRUE(owner.WaitFor(nullptr, 30s));
    EXPECT_EQ(log.order, (std::vector<std::string>{"write1", "write2", "poll1", "poll2"}));
}

TEST(LinkOwner, AQueuedPollIsNotQueuedTwiceButAnotherSendersIs) {
    Gate gate;
    LinkOwner owner;
    Log log;
    gate.Block(owner, &kPage);
    for (int i = 0; i < 5; ++i) {
        owner.Post(&kPage, Priority::Background, log.Add("status"), "poll");
    }
    owner.Post(&kOther, Priority::Background, log.Add("other"), "poll");
    owner.Post(&kPage, Priority::Background, log.Add("check"), "check");
    gate.Open();
    ASSERT_TRUE(owner.WaitFor(nullptr, 30s));
    EXPECT_EQ(log.order, (std::vector<std::string>{"status", "other", "check"}));
    // Once run, the key may be queued again.
    owner.Post(&kPage, Priority::Background, log.Add("status"), "poll");
    ASSERT_TRUE(owner.WaitFor(nullptr, 30s));
    EXPECT_EQ(log.order.size(), 4u);
}

TEST(LinkOwner, CancellingDropsOnlyThatSendersBackgroundWork) {
    Gate gate;
    LinkOwner owner;
    Log log;
    gate.Block(owner, &kPage);
    owner.Post(&kPage, Priority::Background, log.Add("poll"));
    owner.Post(&kPage, Priority::User, log.Add("command"));
    owner.Post(&kOther, Priority::Background, log.Add("other"));
    owner.CancelBackground(&kPage);
    gate.Open();
    ASSERT_TRUE(owner.WaitFor(nullptr, 30s));
    EXPECT_EQ(log.order, (std::vector<std::string>{"command", "other"}));
}

TEST(LinkOwner, WaitingForASenderCoversItsRunningJob) {
    Gate gate;
    LinkOwner owner;
    gate.Block(owner, &kPage);
    EXPECT_FALSE(owner.WaitFor(&kPage, 50ms));
    EXPECT_TRUE(owner.WaitFor(&kOther, 30s));  // nothing of its own is there
    gate.Open();
    EXPECT_TRUE(owner.WaitFor(&kPage, 30s));
}

TEST(LinkOwner, CallHandsBackTheResultAndRunsOnTheLinkThread) {
    LinkOwner owner;
    const auto caller = std::this_thread::get_id();
    auto [value, other] = owner.Call(&kPage, Priority::User, [&](LinkPort*& port) {
        return std::make_pair(port == nullptr ? 7 : 0, std::this_thread::get_id() != caller);
    });
    EXPECT_EQ(value, 7);
    EXPECT_TRUE(other);
    // A call from a job runs at once instead of waiting for itself.
    int inner = owner.Call(&kPage, Priority::User, [&](LinkPort*&) {
        return owner.Call(&kPage, Priority::User, [](LinkPort*&) { return 3; });
    });
    EXPECT_EQ(inner, 3);
}

// A worker waiting in Call for a poll that a disconnect cancels while it is
// queued must get an answer, or the page that joins the worker hangs.
TEST(LinkOwner, ACallWhoseQueuedJobIsDroppedReturnsAsIfStopped) {
    struct Case {
        const char* name;
        std::function<void(LinkOwner&)> drop;
    };
    const Case cases[] = {
        {"cancel sender", [](LinkOwner& o) { o.CancelBackground(&kPage); }},
        {"cancel all", [](LinkOwner& o) { o.CancelAllBackground(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gate gate;
        LinkOwner owner;
        gate.Block(owner, &kOther);
        std::atomic<bool> ranOnLink{false};
        std::thread worker([&] {
            const bool sawPort = owner.Call(&kPage, Priority::Background, [&](LinkPort*& port) {
                ranOnLink = owner.OnLinkThread();
                return port != nullptr;
            });
            EXPECT_FALSE(sawPort);
        });
        // Dropped only once it is queued behind the gate.
        while (owner.WaitFor(&kPage, 0ms)) {
            std::this_thread::yield();
        }
        c.drop(owner);
        worker.join();
        EXPECT_FALSE(ranOnLink.load());
        gate.Open();
    }
}

// Whatever waits for a job's answer (a timer it re-arms, a busy page) must
// get one: every job queued either runs or is told it was dropped, once.
TEST(LinkOwner, EveryQueuedJobRunsOrAnswersThatItWasDropped) {
    struct Case {
        const char* name;
        std::function<void(LinkOwner&, Gate&)> drop;
    };
    const Case cases[] = {
        {"cancel sender", [](LinkOwner& o, Gate&) { o.CancelBackground(&kPage); }},
        {"cancel all", [](LinkOwner& o, Gate&) { o.CancelAllBackground(); }},
        {"folded into the same poll",
         [](LinkOwner& o, Gate&) {
             o.Post(
                 &kPage, Priority::Background, [](LinkPort*&) {}, "poll");
         }},
        {"stop",
         [](LinkOwner& o, Gate& g) {
             // The stop waits for the gate's job; the poll is dropped at once.
             std::thread stopper([&o] { o.Stop(30s); });
             while (!o.Stopped()) {
                 std::this_thread::yield();
             }
             g.Open();
             stopper.join();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gate gate;
        LinkOwner owner;
        gate.Block(owner, &kOther);
        std::atomic<int> ran{0};
        std::atomic<int> dropped{0};
        ASSERT_TRUE(owner.Post(
            &kPage, Priority::Background, [&](LinkPort*&) { ++ran; }, "poll", [&] { ++dropped; }));
        c.drop(owner, gate);
        gate.Open();
        owner.WaitFor(nullptr, 30s);
        EXPECT_EQ(ran.load() + dropped.load(), 1);
        if (std::string(c.name) != "folded into the same poll") {
            EXPECT_EQ(dropped.load(), 1);
        }
    }
}

TEST(LinkOwner, StopEndsALongSequenceOnASilentLineAndClosesThePort) {
    auto owner = std::make_unique<LinkOwner>();
    std::atomic<int> writes{0};
    auto* line = new SilentLine(writes);
    std::atomic<int> failures{0};
    std::atomic<bool> started{false};
    owner->Post(&kPage, Priority::User, [&](LinkPort*& port) {
        port = new LinkPort;
        port->line.reset(line);
        port->station = 1;
    });
    // Far longer than any stop may take: ten thousand requests of 100 ms.
    owner->Post(&kPage, Priority::User, [&](LinkPort*& port) {
        started = true;
        for (int i = 0; i < 10000; ++i) {
            std::uint16_t word = 0;
            int code = 0;
            if (ReadRegistersEx(port, 0, 1, &word, code) < 0) {
                ++failures;
            }
        }
    });
    owner->Post(&kPage, Priority::Background, [&](LinkPort*&) { ADD_FAILURE(); });
    while (!started) {
        std::this_thread::yield();
    }
    // Half the limit goes to the sequence; the rest is ample for what is left.
    EXPECT_TRUE(owner->Stop(10s));
    EXPECT_EQ(failures.load(), 10000);
    EXPECT_LT(writes.load(), 10000);  // the rest failed before being sent
    EXPECT_FALSE(owner->Post(&kPage, Priority::User, [](LinkPort*&) {}));
    owner.reset();
}

// Closing the program while a long transfer runs on a drive that no longer
// answers: the settings are written and the link lets go, without waiting
// for the transfer to run its course.
TEST(LinkOwner, ExitDuringALongTransferEndsAndWritesTheSettings) {
    TempDir dir;
    CKelvaraApp& app = theApp();
    app.exeDir = dir.path();
    std::atomic<int> writes{0};
    std::atomic<bool> started{false};
    app.SwapLink(nullptr);
    app.Link().Post(&kPage, Priority::User, [&](LinkPort*& port) {
        port = new LinkPort;
        port->line = std::make_unique<SilentLine>(writes);
    });
    app.connected = 1;
    app.Link().Post(&kPage, Priority::User, [&](LinkPort*& port) {
        started = true;
        for (int i = 0; i < 10000; ++i) {
            std::uint16_t word = 0;
            int code = 0;
            ReadRegistersEx(port, 0, 1, &word, code);
        }
    });
    while (!started) {
        std::this_thread::yield();
    }
    app.ShutDown();
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "system.ini"));
    EXPECT_EQ(app.connected, 0);
    EXPECT_EQ(app.modbusCtx, nullptr);
    EXPECT_LT(writes.load(), 10000);
    app.exeDir.clear();
}

// At exit the link is closed before system.ini is written, so the settings
// file is the last thing the program does.
TEST(LinkOwner, ExitClosesTheLinkBeforeWritingTheSettings) {
    TempDir dir;
    CKelvaraApp& app = theApp();
    app.exeDir = dir.path();
    const auto ini = dir.path() / "system.ini";
    std::atomic<int> writes{0};
    std::atomic<int> closedWithSettings{-1};
    class ClosingLine : public SilentLine {
    public:
        ClosingLine(std::atomic<int>& writes, std::filesystem::path ini, std::atomic<int>& seen)
            : SilentLine(writes), ini_(std::move(ini)), seen_(seen) {}
        ~ClosingLine() override { seen_ = std::filesystem::exists(ini_) ? 1 : 0; }

    private:
        std::filesystem::path ini_;
        std::atomic<int>& seen_;
    };
    app.SwapLink(nullptr);
    app.Link().Post(&kPage, Priority::User, [&](LinkPort*& port) {
        port = new LinkPort;
        port->line = std::make_unique<ClosingLine>(writes, ini, closedWithSettings);
    });
    app.connected = 1;
    app.ShutDown();
    EXPECT_EQ(closedWithSettings.load(), 0);
    EXPECT_TRUE(std::filesystem::exists(ini));
    app.exeDir.clear();
}

}  // namespace

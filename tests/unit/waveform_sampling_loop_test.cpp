/*
 * Drives the sampling worker against a scripted link and checks when it tests the connection, when
 * it fetches samples and when it stays quiet. Most tests call RunCycle directly on the test thread
 * with all pauses at zero, so each step is deterministic. The last one runs the whole loop on its
 * own thread and steers it through the shared flags. FakeLink counts requests under a mutex, so
 * that test can watch the worker while it runs.
 */
#include "drive/waveform/sampling_loop.h"

#include <gtest/gtest.h>

#include <deque>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A link that answers from scripts and counts the requests.
class FakeLink : public SamplingLink {
public:
    bool CheckLink() override {
        std::lock_guard<std::mutex> lock(m);
        ++checks;
        return checkAnswers.empty() ? defaultCheck : Pop(checkAnswers);
    }
    int FetchSamples(std::uint16_t* dest, int capacity) override {
        std::lock_guard<std::mutex> lock(m);
        ++fetches;
        // With no script left the fetch fails with -1, while an empty scripted reply is a
        // successful fetch of 0 words.
        if (replies.empty()) {
            return -1;
        }
        auto r = replies.front();
        replies.pop_front();
        if (r.size() == 1 && r[0] == 0xDEAD) {
            return capacity + 1;  // a count the worker must not trust
        }
        std::copy(r.begin(), r.end(), dest);
        return static_cast<int>(r.size());
    }
    template <class T>
    static T Pop(std::deque<T>& q) {
        T v = q.front();
        q.pop_front();
        return v;
    }
    // Takes the mutex itself, which is not recursive, so it must not be called with the lock held.
    int Checks() {
        std::lock_guard<std::mutex> lock(m);
        return checks;
    }
    int Fetches() {
        std::lock_guard<std::mutex> lock(m);
        return fetches;
    }

    std::mutex m;
    bool defaultCheck = true;
    std::deque<bool> checkAnswers;
    std::deque<std::vector<std::uint16_t>> replies;
    int checks = 0;
    int fetches = 0;
};

class SamplingLoopTest : public testing::Test {
protected:
    SamplingLoop::Timing Fast() {
        SamplingLoop::Timing t;
        t.checkPeriod = 0ms;
        t.retryPause = 0ms;
        t.gatedPause = 0ms;
        return t;
    }
    // The loop works on the fixture's own members and its callback captures this, so it must not
    // outlive the fixture. Batches are stored without a lock; the threaded test scripts no
    // replies, so none arrive there.
    SamplingLoop MakeLoop(SamplingLoop::Timing timing) {
        return SamplingLoop(
            link, shared, connected, commError,
            [this](std::uint64_t, std::vector<DecodedSample>&& batch) {
                batches.push_back(std::move(batch));
            },
            timing);
    }

    FakeLink link;
    SamplingShared shared;
    std::atomic<int> connected{1};
    std::atomic<std::uint8_t> commError{0};
    std::vector<std::vector<DecodedSample>> batches;
};

TEST_F(SamplingLoopTest, GatedWhileHiddenOrDisconnected) {
    auto loop = MakeLoop(Fast());
    shared.pageActive = false;
    loop.RunCycle();
    shared.pageActive = true;
    connected = 0;
    shared.samplingRunning = true;
    loop.RunCycle();
    EXPECT_EQ(link.Checks() + link.Fetches(), 0);
}

TEST_F(SamplingLoopTest, LinkCheckSetsErrorAfterThreeFailuresAndClearsOnSuccess) {
    auto loop = MakeLoop(Fast());
    shared.pageActive = true;
    link.defaultCheck = false;
    loop.RunCycle();
    EXPECT_EQ(link.Checks(), 3);
    EXPECT_EQ(commError, 1);
    // One failure and then a success end the cycle after two checks, 3 + 2 = 5 in total, and the
    // success clears the flag.
    link.checkAnswers = {false, true};
    loop.RunCycle();
    EXPECT_EQ(link.Checks(), 5);
    EXPECT_EQ(commError, 0);
    EXPECT_EQ(link.Fetches(), 0);
}

TEST_F(SamplingLoopTest, FetchDecodesInOrderAndIgnoresBadReplies) {
    auto loop = MakeLoop(Fast());
    shared.pageActive = true;
    ChannelSetup ch;
    ch.address = {100, 0, 200, 0};
    ch.type = {-16, 16, 32, 16};
    shared.SetChannels(ch);
    shared.samplingRunning = true;
    commError = 1;
    // The queue hands out a count of 0, then capacity + 1, then -1 once it is drained; none of
    // them may deliver a batch or clear commError.
    link.replies = {{}, {0xDEAD}};
    loop.RunCycle();  // failed read
    loop.RunCycle();  // empty reply
    loop.RunCycle();  // count above the buffer
    EXPECT_EQ(commError, 1) << "a failed fetch leaves the flag alone";
    EXPECT_TRUE(batches.empty());
    // Channel 0 takes 0xFFFF as -1, channel 2 takes the next two words, and the leftover 7 starts
    // a new pass at channel 0.
    link.replies = {{0xFFFF, 0x0001, 0x0002, 7}};
    loop.RunCycle();
    EXPECT_EQ(commError, 0);
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].size(), 3u);
    EXPECT_EQ(batches[0][0].channel, 0);
    EXPECT_EQ(batches[0][0].value, -1);
    EXPECT_EQ(batches[0][1].channel, 2);
    EXPECT_EQ(batches[0][1].value, 0x00010002);
    EXPECT_EQ(batches[0][2].channel, 0);
    EXPECT_EQ(batches[0][2].value, 7);
    EXPECT_EQ(link.Checks(), 0);
}

TEST_F(SamplingLoopTest, StartingEndsTheIdleWaitAndExitEndsTheLoop) {
    SamplingLoop::Timing slow;
    slow.checkPeriod = 1h;  // only a mode change can end this wait
    auto loop = MakeLoop(slow);
    shared.pageActive = true;
    ChannelSetup ch;
    ch.address = {1, 0, 0, 0};
    shared.SetChannels(ch);
    std::thread worker([&] { loop.Run(); });
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // Waiting for the first check ensures the worker has left its start-up and is in, or about to
    // enter, the hour-long wait when sampling is switched on.
    while (link.Checks() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    shared.samplingRunning = true;
    while (link.Fetches() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    // An ASSERT here would return on failure and destroy a thread that is still joinable, which
    // terminates the program; EXPECT lets the exit flag and the join below run.
    EXPECT_GT(link.Fetches(), 0);
    shared.threadExit = true;
    worker.join();
}

}  // namespace

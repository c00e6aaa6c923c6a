// Calls handed to the GUI thread through the mailbox: they run there, in the
// order they were sent, also past a nested event loop (a message box opened
// by one of them), and not at all once their receiver is gone. Run under the
// thread sanitizer, the first case also shows that what a call carries is
// handed over where the sanitizer sees it.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QTest>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

#include "ui/widgets/gui_mailbox.h"

namespace {

constexpr int kTimeoutMs = 30000;

TEST(GuiMailbox, CallsFromAnotherThreadRunOnTheGuiThreadInTheOrderSent) {
    constexpr std::size_t kCalls = 200;
    const std::thread::id gui = std::this_thread::get_id();
    std::vector<std::size_t> order;  // GUI thread only
    int elsewhere = 0;
    // Not joined before the calls run: the thread's end would order
    // everything it did before them, and the hand-over would go unchecked.
    std::thread sender([&] {
        for (std::size_t i = 0; i < kCalls; ++i) {
            // What the call carries is made here, on the sender's thread.
            GuiMailbox::Send([&, value = std::make_shared<std::size_t>(i)] {
                elsewhere += std::this_thread::get_id() == gui ? 0 : 1;
                order.push_back(*value);
            });
        }
    });
    const bool all = QTest::qWaitFor([&] { return order.size() == kCalls; }, kTimeoutMs);
    sender.join();
    ASSERT_TRUE(all);
    EXPECT_EQ(elsewhere, 0);
    for (std::size_t i = 0; i < kCalls; ++i) {
        EXPECT_EQ(order[i], i);
    }
}

TEST(GuiMailbox, ANestedEventLoopInOneCallRunsTheLaterCallsInOrder) {
    std::vector<int> order;
    GuiMailbox::Send([&] {
        order.push_back(0);
        QEventLoop loop;  // as a message box opened by an answer runs one
        GuiMailbox::Send([&] {
            order.push_back(2);
            loop.quit();
        });
        loop.exec();
        order.push_back(3);
    });
    GuiMailbox::Send([&] { order.push_back(1); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 4; }, kTimeoutMs));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

TEST(GuiMailbox, ACallForAReceiverThatIsGoneIsDropped) {
    auto* receiver = new QObject;
    const QPointer<QObject> alive(receiver);
    bool ran = false;
    SendToGui(alive, [&] { ran = true; });
    delete receiver;
    bool later = false;
    GuiMailbox::Send([&] { later = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return later; }, kTimeoutMs));
    EXPECT_FALSE(ran);
}

}  // namespace

// Termination signals end the window cleanly (POSIX; Windows has the console's
// events instead, and a raised SIGTERM there ends the process at once).
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <csignal>

#include "ui/app/signal_quit.h"

namespace {

TEST(ShellSignalQuit, TerminationSignalsBecomeAQuitRequest) {
    SignalQuit quit;
    ASSERT_TRUE(quit.Installed());
    QSignalSpy spy(&quit, &SignalQuit::QuitRequested);
    for (const int sig : {SIGTERM, SIGINT}) {
        const int before = static_cast<int>(spy.count());
        std::raise(sig);
        EXPECT_TRUE(QTest::qWaitFor([&] { return spy.count() > before; }, 10000)) << sig;
    }
}

}  // namespace

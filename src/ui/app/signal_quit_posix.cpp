/*
 * Signals reach the GUI thread through a non-blocking pipe: the handler writes a byte, and a
 * socket notifier on the read end empties the pipe and emits QuitRequested.
 */
#include "ui/app/signal_quit.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

namespace {

int g_pipe[2] = {-1, -1};

extern "C" void OnQuitSignal(int) {
    // The interrupted code may be about to read errno, which a failing write would change.
    const int saved = errno;
    const char byte = 1;
    // Nothing to do when the pipe is full: a request is already pending.
    [[maybe_unused]] const auto n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

SignalQuit::SignalQuit(QObject* parent) : QObject(parent) {
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    // A self-pipe: the handler only writes one byte.
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char buf[16];
        // Reads until the pipe is empty, so three waiting bytes give one QuitRequested.
        while (::read(g_pipe[0], buf, sizeof buf) > 0) {
        }
        emit QuitRequested();
    });
    struct sigaction sa {};
    sa.sa_handler = OnQuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    installed_ = true;
}

// The pipe stays open: a later object finds g_pipe[0] set and reuses it.
SignalQuit::~SignalQuit() {
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
}

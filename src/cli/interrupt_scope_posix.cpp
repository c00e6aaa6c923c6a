/*
 * Turns SIGINT and SIGTERM into a flag while an InterruptScope lives: the constructor clears the
 * flag and installs the handler, Requested polls it, and the destructor puts the earlier handlers
 * back.
 */
#include <csignal>

#include "cli/cli_progress.h"

namespace {

volatile std::sig_atomic_t interruptRequested = 0;

void OnInterrupt(int) {
    interruptRequested = 1;
}

struct sigaction previousInt {};
struct sigaction previousTerm {};

}  // namespace

InterruptScope::InterruptScope() {
    interruptRequested = 0;
    // The flags stay zero, without SA_RESTART, so a blocking system call can return early with
    // EINTR.
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &previousInt);
    sigaction(SIGTERM, &sa, &previousTerm);
}

InterruptScope::~InterruptScope() {
    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
}

bool InterruptScope::Requested() {
    return interruptRequested != 0;
}

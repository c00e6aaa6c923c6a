#include <atomic>
#include <csignal>

#include "cli/cli_progress.h"

namespace {

// Set by the handler on whichever thread takes the signal (often the main one,
// waiting for the link) and read by the link's thread between two requests: a
// volatile sig_atomic_t is safe only within one thread, a lock-free atomic
// across them and in a handler.
std::atomic<bool> interruptRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void OnInterrupt(int) {
    interruptRequested = true;
}

struct sigaction previousInt {};
struct sigaction previousTerm {};

}  // namespace

InterruptScope::InterruptScope() {
    interruptRequested = false;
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
    return interruptRequested;
}

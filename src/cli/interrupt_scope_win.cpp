#include <atomic>
#include <csignal>

#include "cli/cli_progress.h"

// The C runtime turns Ctrl-C into SIGINT and Ctrl-Break into SIGBREAK, on a
// thread of the system's; the flag is all the handler touches.
namespace {

// Read by the link's thread: a volatile sig_atomic_t is safe only within one
// thread, a lock-free atomic across them and in a handler.
std::atomic<bool> interruptRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void OnInterrupt(int) {
    interruptRequested = true;
}

using Handler = void (*)(int);
Handler previousInt = SIG_DFL;
Handler previousBreak = SIG_DFL;

}  // namespace

InterruptScope::InterruptScope() {
    interruptRequested = false;
    previousInt = std::signal(SIGINT, OnInterrupt);
    previousBreak = std::signal(SIGBREAK, OnInterrupt);
}

InterruptScope::~InterruptScope() {
    std::signal(SIGINT, previousInt);
    std::signal(SIGBREAK, previousBreak);
}

bool InterruptScope::Requested() {
    return interruptRequested;
}

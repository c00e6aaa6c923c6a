#include <csignal>

#include "cli/cli_progress.h"

// The C runtime turns Ctrl-C into SIGINT and Ctrl-Break into SIGBREAK, on a
// thread of the system's; the flag is all the handler touches.
namespace {

volatile std::sig_atomic_t interruptRequested = 0;

void OnInterrupt(int) {
    interruptRequested = 1;
}

using Handler = void (*)(int);
Handler previousInt = SIG_DFL;
Handler previousBreak = SIG_DFL;

}  // namespace

InterruptScope::InterruptScope() {
    interruptRequested = 0;
    previousInt = std::signal(SIGINT, OnInterrupt);
    previousBreak = std::signal(SIGBREAK, OnInterrupt);
}

InterruptScope::~InterruptScope() {
    std::signal(SIGINT, previousInt);
    std::signal(SIGBREAK, previousBreak);
}

bool InterruptScope::Requested() {
    return interruptRequested != 0;
}

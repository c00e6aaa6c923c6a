#pragma once
// A request tried again after a failure, as the drive transfers do: each new
// attempt is counted as a retry for the line's figures.

#include "link/line_stats.h"

// Runs `request(code)` until it succeeds, at most `attempts` times. `code` is
// cleared before each attempt and holds the last failure's code. True once one
// attempt succeeded.
template <typename Request>
bool TryAttempts(int attempts, int& code, Request request) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0) {
            CountRetry();
        }
        code = 0;
        if (request(code)) {
            return true;
        }
    }
    return false;
}

/*
 * Answers from /proc, the environment and isatty, reporting a failed lookup as an empty path
 * rather than an error.
 */
#include "base/os_process.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

std::filesystem::path ExecutablePath() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe;
}

std::filesystem::path UserDataFolder() {
    // Only absolute paths count, as the XDG rules say.
    const char* data = std::getenv("XDG_DATA_HOME");
    // An unset, empty or relative value falls through to HOME; with HOME=/home/u the result is
    // /home/u/.local/share.
    if (data != nullptr && data[0] == '/') {
        return data;
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::filesystem::path(home) / ".local" / "share";
    }
    return {};
}

bool StdinIsTerminal() {
    return ::isatty(STDIN_FILENO) != 0;
}

bool StderrIsTerminal() {
    return ::isatty(STDERR_FILENO) != 0;
}

/*
 * Answers from the Win32 API, the environment and the C runtime, giving an empty path when a
 * lookup yields nothing.
 */
#include "base/os_process.h"

#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

std::filesystem::path ExecutablePath() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            return {};
        }
        // On success n excludes the terminator and is below the buffer size; a truncated name
        // returns the full size, so 260 from a 260-character buffer means another round with 520.
        if (n < buffer.size()) {
            buffer.resize(n);
            return std::filesystem::path(buffer);
        }
        buffer.resize(buffer.size() * 2);  // cut short: a long path
    }
}

bool StdinIsTerminal() {
    return _isatty(_fileno(stdin)) != 0;
}

bool StderrIsTerminal() {
    return _isatty(_fileno(stderr)) != 0;
}

std::filesystem::path UserDataFolder() {
    // The wide form: a user name outside the ANSI code page stays whole.
    const wchar_t* data = _wgetenv(L"APPDATA");
    return data != nullptr && data[0] != L'\0' ? std::filesystem::path(data)
                                               : std::filesystem::path();
}

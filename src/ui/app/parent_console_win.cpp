/*
 * Notes which standard streams already have a handle, attaches to the parent's console, then
 * reopens only the others on it.
 */
#include <windows.h>

#include <cstdio>

#include "ui/app/parent_console.h"

namespace {

bool Redirected(DWORD which) {
    const HANDLE h = GetStdHandle(which);
    return h != nullptr && h != INVALID_HANDLE_VALUE;
}

}  // namespace

void UseParentConsole() {
    // Both are asked before attaching, since AttachConsole may set the handles itself and make
    // them look redirected.
    const bool out = Redirected(STD_OUTPUT_HANDLE);
    const bool err = Redirected(STD_ERROR_HANDLE);
    // Attaching fails when the parent has no console; the streams then stay untouched.
    if ((out && err) || !AttachConsole(ATTACH_PARENT_PROCESS)) {
        return;
    }
    FILE* stream = nullptr;
    if (!out) {
        freopen_s(&stream, "CONOUT$", "w", stdout);
    }
    if (!err) {
        freopen_s(&stream, "CONOUT$", "w", stderr);
    }
}

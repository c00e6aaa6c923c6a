/*
 * A console control handler finds the current SignalQuit through one atomic pointer and queues its
 * QuitRequested signal; the constructor sets that pointer before it registers the handler.
 */
#include <windows.h>

#include <QMetaObject>
#include <atomic>

#include "ui/app/signal_quit.h"

namespace {

std::atomic<SignalQuit*> g_target{nullptr};

// Runs on a thread of the system's: only queues the request to the GUI thread.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            if (SignalQuit* target = g_target.load()) {
                QMetaObject::invokeMethod(
                    target, [target] { emit target->QuitRequested(); }, Qt::QueuedConnection);
                // For Ctrl-C, TRUE keeps the default handler, which would end the process at once,
                // from running.
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

SignalQuit::SignalQuit(QObject* parent) : QObject(parent) {
    g_target = this;
    installed_ = ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
}

// Undone in reverse order: the handler goes first, then its target.
SignalQuit::~SignalQuit() {
    ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    g_target = nullptr;
}

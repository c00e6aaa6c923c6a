#pragma once
// Hands calls from any thread to the GUI thread. What a call carries is handed
// over under a std::mutex, not inside the queued event: Qt's own hand-over of
// an event is invisible to the thread sanitizer (Qt is not built with it), so
// a call made on one thread and run on another through Qt alone shows as a
// race on everything it captures. The queued event carries nothing; it only
// says that one more call waits. Calls run in the order they were sent, also
// when one of them runs a nested event loop (a message box).

#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

class GuiMailbox : public QObject {
    Q_OBJECT
public:
    // Any thread: `call` runs on the application's GUI thread; without an
    // application it is dropped.
    static void Send(std::function<void()> call);

    // Called as each application starts.
    static void Make();

private:
    GuiMailbox() = default;
    Q_INVOKABLE void RunNext();

    std::mutex mutex_;
    std::deque<std::function<void()>> letters_;
};

// Any thread: runs `call` on the GUI thread while `alive` still points to its
// receiver. Take the guard where the receiver cannot go meanwhile (on the GUI
// thread, or on a thread the receiver joins before it goes).
template <typename Call>
void SendToGui(const QPointer<QObject>& alive, Call call) {
    GuiMailbox::Send([alive, call = std::move(call)]() mutable {
        if (alive != nullptr) {
            call();
        }
    });
}

#include "ui/widgets/gui_mailbox.h"

#include <QCoreApplication>

namespace {

std::mutex boxMutex;
GuiMailbox* box = nullptr;  // under boxMutex

void DropMailbox() {
    std::lock_guard<std::mutex> lock(boxMutex);
    delete box;
    box = nullptr;
}

}  // namespace

// Made by the application itself as it starts, so on the GUI thread: made on
// another thread, the object would reach the GUI thread's first call through
// Qt alone, unseen by the sanitizer. It goes as the application ends, under
// the lock a sender holds, so a late sender finds none and drops its call,
// and a test's next application gets one of its own.
void GuiMailbox::Make() {
    {
        std::lock_guard<std::mutex> lock(boxMutex);
        delete box;
        box = new GuiMailbox;
    }
    qAddPostRoutine(DropMailbox);
}

namespace {

void MakeMailbox() {
    GuiMailbox::Make();
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(MakeMailbox)

void GuiMailbox::Send(std::function<void()> call) {
    std::lock_guard<std::mutex> lock(boxMutex);
    if (box == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> letters(box->mutex_);
        box->letters_.push_back(std::move(call));
    }
    // One wake per letter, each taking the oldest: a nested event loop in one
    // call goes on with the next letters in order, as queued events would.
    QMetaObject::invokeMethod(box, "RunNext", Qt::QueuedConnection);
}

void GuiMailbox::RunNext() {
    std::function<void()> letter;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (letters_.empty()) {
            return;
        }
        letter = std::move(letters_.front());
        letters_.pop_front();
    }
    letter();
}

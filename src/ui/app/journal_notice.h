#pragma once
// How the window says that the change journal cannot be written.

#include <functional>
#include <string>

// For ChangeJournal::onFirstFailure. The journal fails on the thread that
// appends (mostly the link's), so the message is a queued call to the
// window's thread: "修改记录无法写入，此后的写入不再记录：" and the reason.
std::function<void(const std::string&)> JournalFailureNotice();

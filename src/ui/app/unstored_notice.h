#pragma once
// Parameters written to the connected drive and not stored permanently: the
// status bar's "N 项参数未固化", and the question before the link is closed
// (disconnect or quit) while there are any.

#include <QLabel>
#include <functional>

class UnstoredNotice : public QLabel {
    Q_OBJECT
public:
    explicit UnstoredNotice(QWidget* parent = nullptr);

    // Reads the journal's count again (only when the file changed).
    void Refresh();

signals:
    // Shown or hidden: the bar's other panes make room.
    void VisibilityChanged();
};

// With writes not stored, asks "立即固化 / 不固化 / 取消" about closing the
// link (to quit the program, or to disconnect). Calls `go` at once when there
// are none or the user leaves them, after the store command succeeded when
// the user chose to store; never on cancel or when storing failed (said in a
// box). `owner` receives the store's answer.
void AskBeforeClosingLink(QObject* owner, bool quitting, std::function<void()> go);

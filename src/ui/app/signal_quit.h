#pragma once
// Turns SIGINT and SIGTERM (on Windows: Ctrl-C and the console's close,
// logoff and shutdown events) into a Qt signal on the GUI thread, so a logout
// or Ctrl-C ends the program like "退出": link closed, settings written, exit
// status 0. The platform's half is signal_quit_posix.cpp or signal_quit_win.cpp.

#include <QObject>

class SignalQuit : public QObject {
    Q_OBJECT
public:
    explicit SignalQuit(QObject* parent = nullptr);
    ~SignalQuit() override;
    bool Installed() const { return installed_; }

signals:
    void QuitRequested();

private:
    bool installed_ = false;
};

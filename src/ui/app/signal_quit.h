#pragma once
// Turns SIGINT and SIGTERM into a Qt signal on the GUI thread (a self-pipe:
// the handler only writes one byte), so a logout or Ctrl-C ends the program
// like "退出": link closed, settings written, exit status 0.

#include <QObject>

class QSocketNotifier;

class SignalQuit : public QObject {
    Q_OBJECT
public:
    explicit SignalQuit(QObject* parent = nullptr);
    ~SignalQuit() override;
    bool Installed() const { return notifier_ != nullptr; }

signals:
    void QuitRequested();

private:
    QSocketNotifier* notifier_ = nullptr;
};

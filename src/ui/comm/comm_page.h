#pragma once
// CommPage: the communication page. The user picks baud rate, port and station
// and connects or disconnects with one toggle button; the main window's
// "连接伺服" / "断开伺服" menu items run MenuConnect / MenuDisconnect here.

#include <functional>

#include "drive/app/comm_page_link.h"
#include "ui/widgets/page_base.h"

class QComboBox;
class QPushButton;

class CommPage : public PageBase {
    Q_OBJECT
public:
    explicit CommPage(QWidget* parent = nullptr);

    void EnterPage() override;

    // Button 1107: connect, or disconnect silently when connected.
    void ToggleConnection();
    // "连接伺服": connect and say so; when already connected only say so.
    void MenuConnect();
    // "断开伺服": disconnect (if connected) and say so.
    void MenuDisconnect();

    // Device names for "COMn" (the port table by default).
    void SetPortResolver(commpage::PortResolver resolve) { resolve_ = std::move(resolve); }
    // Runs before the link is closed, so no page is still using it.
    void SetBeforeDisconnect(std::function<void()> f) { beforeDisconnect_ = std::move(f); }

signals:
    // The menu check marks: true = "连接伺服" checked, false = "断开伺服" checked.
    void MarksChanged(bool connected);

private:
    enum class Attempt { Failed, NoReply, Answered };
    // Runs an attempt with the lists' selections and asks the drive once;
    // Failed and NoReply come after their message.
    Attempt TryConnect();
    void SetListsEnabled(bool on);
    void CloseLink();
    QString ButtonLabel(bool connected) const;

    QComboBox* baudList_ = nullptr;
    QComboBox* portList_ = nullptr;
    QComboBox* stationList_ = nullptr;
    QPushButton* button_ = nullptr;
    commpage::PortResolver resolve_;
    std::function<void()> beforeDisconnect_;
};

#include "ui/comm/comm_page.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "drive/app/kelvara_app.h"
#include "drive/app/scan_job.h"
#include "link/port_names.h"
#include "ui/widgets/link_jobs.h"
#include "ui/widgets/prompter.h"

namespace {

QString ScreenText(int n) {
    return QString::fromStdU16String(theApp().cfg.GetShowScreenText(n));
}

}  // namespace

CommPage::CommPage(QWidget* parent) : PageBase(parent), resolve_(&PortDevice) {
    SetDesignSize(424, 292);
    SetFullScreenStart(false);

    auto* group = new QGroupBox(QStringLiteral("通讯管理"), this);
    AddControl(group, 1100, 112, 46, 200, 150);

    auto* baudLabel = new QLabel(QStringLiteral("波特率选择"), this);
    AddControl(baudLabel, 1101, 130, 72, 60, 14);
    baudList_ = new QComboBox(this);
    for (const char* s :
         {"4800 bps", "9600 bps", "19200 bps", "38400 bps", "57600 bps", "115200 bps"}) {
        baudList_->addItem(QString::fromLatin1(s));
    }
    AddControl(baudList_, 1102, 196, 71, 96, 14);

    auto* portLabel = new QLabel(QStringLiteral("端口选择"), this);
    AddControl(portLabel, 1103, 130, 102, 60, 14);
    portList_ = new QComboBox(this);
    for (int i = 1; i <= 10; ++i) {
        portList_->addItem(QStringLiteral("COM%1").arg(i));
    }
    AddControl(portList_, 1104, 196, 101, 96, 14);

    auto* stationLabel = new QLabel(QStringLiteral("站号"), this);
    AddControl(stationLabel, 1105, 130, 132, 60, 14);
    stationList_ = new QComboBox(this);
    for (int i = 1; i <= 50; ++i) {
        stationList_->addItem(QString::number(i));
    }
    AddControl(stationList_, 1106, 196, 131, 96, 14);

    button_ = new QPushButton(this);
    AddControl(button_, 1107, 172, 162, 80, 20);

    CKelvaraApp& app = theApp();
    button_->setText(ButtonLabel(app.connected == 1));
    // An index outside a list leaves that list without a selection.
    baudList_->setCurrentIndex(app.baudIndex);
    portList_->setCurrentIndex(app.portIndex);
    stationList_->setCurrentIndex(app.stationIndex);
    SetListsEnabled(app.connected == 0);

    connect(button_, &QPushButton::clicked, this, &CommPage::ToggleConnection);
    CreateScanControls();
    CreatePortControls();
}

CommPage::~CommPage() = default;

QString CommPage::ButtonLabel(bool connected) const {
    return ScreenText(connected ? 9 : 8);
}

void CommPage::EnterPage() {
    RefreshPorts();
    button_->setFocus();
}

void CommPage::SetListsEnabled(bool on) {
    baudList_->setEnabled(on);
    portList_->setEnabled(on);
    stationList_->setEnabled(on);
    UpdateScanControls();
}

void CommPage::CloseLink(std::function<void()> closed) {
    if (beforeDisconnect_) {
        beforeDisconnect_();
    }
    LinkOwner& link = theApp().Link();
    link.CancelAllBackground();
    // No page starts anything from here on. What they queued before (a stop
    // of the drive's sampling) still goes first, then the port closes; the
    // page waits for that, the window does not.
    theApp().connected = 0;
    const auto after = [this, closed] {
        SetListsEnabled(true);  // the scan too, now that the port is free
        emit MarksChanged(false);
        if (closed) {
            closed();
        }
        RunAskedDisconnect();
    };
    const bool queued = PostPageCommand(
        this,
        [](LinkPort*&) {
            commpage::Disconnect(theApp());
            return true;
        },
        [after](bool) { after(); });
    if (!queued) {
        after();  // the link has stopped and closed the port itself
    }
}

void CommPage::RunAskedDisconnect() {
    if (disconnectAsked_ && !Busy()) {
        disconnectAsked_ = false;
        MenuDisconnect();
    }
}

void CommPage::TryConnect(std::function<void(Attempt)> done) {
    if (Scanning()) {
        // The scan holds the port; a second open of it would mix both.
        emit MarksChanged(false);
        ThePrompter().Message(QStringLiteral("正在扫描端口，请等扫描结束或取消扫描后再连接。"),
                              QStringLiteral("连接失败"), PromptIcon::Warning);
        done(Attempt::Failed);
        return;
    }
    struct Outcome {
        commpage::ConnectOutcome connect;
        bool answered = false;
    };
    // The port stays open when the drive is silent: the user may power the
    // drive up or fix its settings, and the link check then shows it answering.
    PostPageCommand(
        this,
        [port = portList_->currentIndex(), baud = baudList_->currentIndex(),
         station = stationList_->currentIndex(), resolve = resolve_](LinkPort*&) {
            Outcome o;
            o.connect = commpage::Connect(theApp(), port, baud, station, resolve);
            o.answered = o.connect.connected && commpage::ProbeDrive(theApp());
            return o;
        },
        [this, done = std::move(done)](const Outcome& o) {
            ShowConnectOutcome(o.connect, o.answered, done);
            RunAskedDisconnect();
        });
}

void CommPage::ShowConnectOutcome(const commpage::ConnectOutcome& connect, bool answered,
                                  const std::function<void(Attempt)>& done) {
    if (!connect.connected) {
        emit MarksChanged(false);
        ThePrompter().Message(QString::fromStdU16String(commpage::ConnectFailureText(connect)),
                              QStringLiteral("连接失败"), PromptIcon::Error);
        done(Attempt::Failed);
        return;
    }
    // Only now, the drive asked, do the pages and the window's check see a
    // link; a silent drive's port stays open so that it may be fixed.
    theApp().connected = 1;
    SetListsEnabled(false);
    emit MarksChanged(true);
    if (!answered) {
        ThePrompter().Message(QString::fromStdU16String(commpage::NoReplyText(theApp())),
                              QStringLiteral("通讯异常"), PromptIcon::Warning);
        done(Attempt::NoReply);
        return;
    }
    done(Attempt::Answered);
}

void CommPage::ToggleConnection() {
    if (Busy()) {
        return;  // an attempt is on the line
    }
    if (theApp().connected == 1) {
        PassDisconnectGate([this] {
            SetListsEnabled(true);
            CloseLink([this] { button_->setText(ButtonLabel(false)); });
        });
        return;
    }
    SetListsEnabled(true);
    TryConnect(
        [this](Attempt attempt) { button_->setText(ButtonLabel(attempt != Attempt::Failed)); });
}

void CommPage::MenuConnect(std::function<void()> after) {
    if (Busy()) {
        return;  // the attempt or disconnect on the line decides; its outcome sets the marks
    }
    if (theApp().connected == 1) {
        emit MarksChanged(true);
        ThePrompter().Message(QStringLiteral("伺服连接成功!"));
        if (after) {
            after();
        }
        return;
    }
    TryConnect([this, after = std::move(after)](Attempt attempt) {
        button_->setText(ButtonLabel(attempt != Attempt::Failed));
        if (attempt == Attempt::Answered) {
            ThePrompter().Message(QStringLiteral("伺服连接成功!"));
        }
        if (after) {
            after();
        }
    });
}

void CommPage::MenuDisconnect() {
    if (Busy()) {
        // A connect or disconnect is on the line: the user's command follows
        // once it has answered.
        disconnectAsked_ = true;
        return;
    }
    const auto say = [] { ThePrompter().Message(QStringLiteral("伺服已断开!")); };
    if (theApp().connected == 1) {
        PassDisconnectGate([this, say] {
            SetListsEnabled(true);
            CloseLink([this, say] {
                button_->setText(ButtonLabel(false));
                say();
            });
        });
        return;
    }
    emit MarksChanged(false);
    say();
}

void CommPage::PassDisconnectGate(std::function<void()> go) {
    if (!disconnectGate_) {
        go();
        return;
    }
    // The gate may go on later (after storing): by then the link may be
    // closed already, or another attempt be on the line.
    disconnectGate_([this, go = std::move(go)] {
        if (!Busy() && theApp().connected == 1) {
            go();
        }
    });
}

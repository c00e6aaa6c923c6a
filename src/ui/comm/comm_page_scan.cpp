// The communication page's scan: finding the drive when its baud rate or
// station number is not known. The scan runs as a job on the link's thread,
// opening the port at each rate itself; what it finds comes back as queued
// calls, so only this thread touches the widgets.

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

#include "drive/app/drive_identity.h"
#include "drive/app/kelvara_app.h"
#include "drive/app/scan_job.h"
#include "link/port_names.h"
#include "ui/comm/comm_page.h"
#include "ui/widgets/gui_mailbox.h"
#include "ui/widgets/prompter.h"

namespace {

// Each result row carries its station and baud rate as item data, so ConnectToFound reads numbers
// and never parses the displayed text.
constexpr int kStationRole = Qt::UserRole;
constexpr int kBaudRole = Qt::UserRole + 1;
// Equals the number of entries the constructor puts in the station list, so every station scanned
// by default has an index there.
constexpr int kStations = 50;

// The baud list's index of a rate, -1 when the list has no such rate.
int BaudIndexOf(int baud) {
    // The bound matches the six rates in baudList_, and the index returned is used directly as
    // that list's index.
    for (int i = 0; i < 6; ++i) {
        if (commpage::BaudRateForIndex(i) == baud) {
            return i;
        }
    }
    return -1;
}

// "站号 3，19200 bps，驱动器型号 1204，软件版本 105"
QString HitText(const ScanHit& hit, const DriveIdentityParameters& names) {
    QString text = QStringLiteral("站号 %1，%2 bps").arg(hit.station).arg(hit.baud);
    const IdentityParameter* rows[] = {&names.model, &names.version};
    // Counts only the rows that have a register. StartScan skips negative addresses in the same
    // order, so the two loops must stay alike: with no model register, the version is the first
    // one requested and is looked up at index 0.
    std::size_t k = 0;
    for (const IdentityParameter* row : rows) {
        if (row->address < 0) {
            continue;
        }
        // An identity the hit does not hold is left out of the text, while one that is held but
        // was not read shows "?".
        if (k < hit.identity.size()) {
            const ScanIdentity& id = hit.identity[k];
            text += QStringLiteral("，%1 %2").arg(
                QString::fromStdU16String(row->name),
                id.read ? QString::number(id.value) : QStringLiteral("?"));
        }
        ++k;
    }
    return text;
}

}  // namespace

void CommPage::CreateScanControls() {
    scanButton_ = new QPushButton(QStringLiteral("扫描"), this);
    scanButton_->setToolTip(
        QStringLiteral("在所选端口上逐个尝试六种波特率和站号 1~50，找出所连的驱动器"));
    AddControl(scanButton_, kScanId, 112, 204, 56, 16);
    cancelButton_ = new QPushButton(QStringLiteral("取消扫描"), this);
    AddControl(cancelButton_, kScanCancelId, 172, 204, 56, 16);
    scanProgress_ = new QProgressBar(this);
    // A range of 0 to 0 would make Qt show a moving busy bar, so the idle bar gets a maximum of 1.
    scanProgress_->setRange(0, 1);
    scanProgress_->setValue(0);
    AddControl(scanProgress_, kScanProgressId, 232, 205, 80, 14);
    scanStatus_ = new QLabel(this);
    AddControl(scanStatus_, kScanStatusId, 112, 222, 264, 12);
    scanResults_ = new QListWidget(this);
    AddControl(scanResults_, kScanResultsId, 112, 236, 200, 44);
    connectFoundButton_ = new QPushButton(QStringLiteral("连接所选"), this);
    connectFoundButton_->setToolTip(QStringLiteral("用找到的站号和波特率连接"));
    AddControl(connectFoundButton_, kScanConnectId, 316, 236, 56, 16);

    connect(scanButton_, &QPushButton::clicked, this, &CommPage::StartScan);
    connect(cancelButton_, &QPushButton::clicked, this, &CommPage::CancelScan);
    connect(connectFoundButton_, &QPushButton::clicked, this, &CommPage::ConnectToFound);
    // A double click does not depend on the button being enabled, so ConnectToFound checks the
    // state again itself.
    connect(scanResults_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        scanResults_->setCurrentItem(item);
        ConnectToFound();
    });
    connect(scanResults_, &QListWidget::currentRowChanged, this, [this] { UpdateScanControls(); });
    UpdateScanControls();
}

bool CommPage::Scanning() const {
    // The job object is kept after a scan ends, so a non-null pointer alone does not mean that one
    // is running.
    return scan_ != nullptr && scan_->Running();
}

void CommPage::UpdateScanControls() {
    if (scanButton_ == nullptr) {
        return;  // the scan controls come after the lists
    }
    const bool scanning = Scanning();
    const bool connected = theApp().connected == 1;
    scanButton_->setEnabled(!scanning && !connected);
    cancelButton_->setEnabled(scanning);
    connectFoundButton_->setEnabled(!scanning && !connected && scanResults_->currentItem());
    // SetListsEnabled may just have enabled the lists, and a running scan overrides that here. The
    // other branch frees only the button; the lists come back through SetListsEnabled when the
    // scan finishes.
    if (scanning) {
        baudList_->setEnabled(false);
        portList_->setEnabled(false);
        stationList_->setEnabled(false);
        button_->setEnabled(false);
    } else {
        button_->setEnabled(true);
    }
}

void CommPage::StartScan() {
    if (Scanning() || Busy() || theApp().connected == 1) {
        return;
    }
    // List index 0 is COM1, so index 2 gives COM3.
    const int comPort = portList_->currentIndex() + 1;
    ScanPlan plan;
    plan.device = resolve_ ? resolve_(comPort) : std::string();
    if (plan.device.empty()) {
        commpage::ConnectOutcome none;
        none.error = LinkOpenError::NotFound;
        ThePrompter().Message(QString::fromStdU16String(commpage::ConnectFailureText(none)),
                              QStringLiteral("扫描"), PromptIcon::Error);
        return;
    }
    // Kept because the plan is moved into the job below, and OnScanFinished needs the device for
    // its failure text.
    scanDevice_ = plan.device;
    plan.bauds = ScanBaudOrder(commpage::BaudRateForIndex(baudList_->currentIndex()));
    plan.stations = scanStations_;
    if (plan.stations.empty()) {
        for (int s = 1; s <= kStations; ++s) {
            plan.stations.push_back(s);
        }
    }
    // One probe per pair of rate and station: six rates and 50 stations make 300.
    const int probes = static_cast<int>(plan.bauds.size() * plan.stations.size());
    const DriveIdentityParameters names = FindDriveIdentity(theApp().cfg);
    for (const IdentityParameter* row : {&names.model, &names.version}) {
        if (row->address >= 0) {
            plan.identityRegisters.push_back(row->address);
        }
    }
    // OnScanFinished takes the row count as the number of drives found, so rows of an earlier scan
    // must go first.
    scanResults_->clear();
    scanProgress_->setRange(0, probes);
    scanProgress_->setValue(0);
    scanStatus_->setText(QStringLiteral("正在扫描 COM%1……").arg(comPort));

    if (scan_ == nullptr) {
        scan_ = std::make_unique<ScanJob>(theApp().Link());
    }
    ScanJob::Callbacks callbacks;
    // Sent to this page: dropped if the page is gone by then.
    const QPointer<QObject> alive(this);
    callbacks.progress = [this, alive](int done, int total, int baud, int station) {
        SendToGui(alive, [=, this] { OnScanProgress(done, total, baud, station); });
    };
    callbacks.found = [this, alive, names](const ScanHit& hit) {
        // The text is built before the hand-over, from copies and without touching a widget.
        // OnScanFound appends the row, and the next statement labels the last row, so both must
        // stay in one delivered call.
        SendToGui(alive, [this, hit, text = HitText(hit, names)] {
            OnScanFound(hit);
            scanResults_->item(scanResults_->count() - 1)->setText(text);
        });
    };
    callbacks.finished = [this, alive](const ScanResult& result) {
        SendToGui(alive, [this, result] { OnScanFinished(result); });
    };
    scan_->Start(std::move(plan), std::move(callbacks));
    // Reads Scanning(), so it has to follow Start.
    UpdateScanControls();
}

void CommPage::CancelScan() {
    if (scan_ != nullptr) {
        // This only asks for the stop; the controls are released and the final status is shown in
        // OnScanFinished.
        scan_->Cancel();
        scanStatus_->setText(QStringLiteral("正在取消扫描……"));
    }
}

void CommPage::OnScanProgress(int done, int total, int baud, int station) {
    scanProgress_->setMaximum(total);
    scanProgress_->setValue(done);
    // A queued report can arrive after the job has stopped; it then moves the bar but leaves the
    // status text alone.
    if (scan_ != nullptr && scan_->Running()) {
        scanStatus_->setText(QStringLiteral("正在尝试 %1 bps，站号 %2").arg(baud).arg(station));
    }
}

void CommPage::OnScanFound(const ScanHit& hit) {
    auto* item = new QListWidgetItem(scanResults_);
    item->setData(kStationRole, hit.station);
    item->setData(kBaudRole, hit.baud);
    // Only the first hit is selected automatically, so later hits do not move a choice the user
    // has made.
    if (scanResults_->currentItem() == nullptr) {
        scanResults_->setCurrentItem(item);
    }
}

void CommPage::OnScanFinished(const ScanResult& result) {
    // SetListsEnabled at the end asks Scanning() again and would lock the lists once more if the
    // job still counted as running.
    scan_->Wait();  // the thread is at its end; the port is closed
    scanProgress_->setValue(scanProgress_->maximum());
    const int found = scanResults_->count();
    // The order matters: a port that did not open must not read as "no drive found", and a
    // cancelled scan without hits reports the cancellation with a count of 0.
    if (result.openError != LinkOpenError::None) {
        scanStatus_->setText(QStringLiteral("无法打开端口，扫描未进行。"));
        commpage::ConnectOutcome failed;
        failed.error = result.openError;
        failed.device = scanDevice_;
        ThePrompter().Message(QString::fromStdU16String(commpage::ConnectFailureText(failed)),
                              QStringLiteral("扫描"), PromptIcon::Error);
    } else if (result.cancelled) {
        scanStatus_->setText(QStringLiteral("扫描已取消，找到 %1 台驱动器。").arg(found));
    } else if (found == 0) {
        scanStatus_->setText(QStringLiteral("没有找到驱动器：请检查连线、驱动器电源和端口选择。"));
    } else {
        scanStatus_->setText(QStringLiteral("扫描完成，找到 %1 台驱动器。").arg(found));
    }
    SetListsEnabled(theApp().connected == 0);
}

void CommPage::ConnectToFound() {
    QListWidgetItem* item = scanResults_->currentItem();
    if (item == nullptr || Scanning() || theApp().connected == 1) {
        return;
    }
    const int baudIndex = BaudIndexOf(item->data(kBaudRole).toInt());
    // A rate missing from the list leaves the present selection as it is.
    if (baudIndex >= 0) {
        baudList_->setCurrentIndex(baudIndex);
    }
    // Stations count from 1 and indices from 0, so station 3 selects index 2.
    stationList_->setCurrentIndex(item->data(kStationRole).toInt() - 1);
    // The attempt takes its settings from the lists, so they are set first. The check above ruled
    // out an open link, so the toggle can only connect here, or do nothing while the page is busy.
    ToggleConnection();
}

#pragma once
// CommPage: the communication page. The user picks baud rate, port and station
// and connects or disconnects with one toggle button; the main window's
// "连接伺服" / "断开伺服" menu items run MenuConnect / MenuDisconnect here.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drive/app/comm_page_link.h"
#include "drive/app/port_details.h"
#include "ui/widgets/page_base.h"

class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class ScanJob;
struct ScanHit;
struct ScanResult;

class CommPage : public PageBase {
    Q_OBJECT
public:
    // The scan's controls (objectNames as for the others).
    static constexpr int kScanId = 1110;
    static constexpr int kScanCancelId = 1111;
    static constexpr int kScanProgressId = 1112;
    static constexpr int kScanStatusId = 1113;
    static constexpr int kScanResultsId = 1114;
    static constexpr int kScanConnectId = 1115;
    static constexpr int kPortOverviewId = 1116;  // every port, existing devices first
    static constexpr int kPortDetailId = 1117;    // the selected port, with latency advice

    explicit CommPage(QWidget* parent = nullptr);
    ~CommPage() override;  // a running scan is cancelled and waited for

    void EnterPage() override;

    // Button 1107: connect, or disconnect silently when connected. The
    // attempt runs on the link with this page busy; the outcome shows after.
    void ToggleConnection();
    // "连接伺服": connect and say so; when already connected only say so.
    // `after` runs once the attempt is over (not when none could start).
    void MenuConnect(std::function<void()> after = {});
    // "断开伺服": disconnect (if connected) and say so.
    void MenuDisconnect();

    // "扫描": tries every baud rate and station on the selected port, on a
    // thread of its own; only while disconnected, and the port is the scan's
    // until it ends. "取消扫描" stops it; "连接所选" connects to the found drive
    // selected in the list (the first found, until another is chosen).
    void StartScan();
    void CancelScan();
    void ConnectToFound();
    bool Scanning() const;
    // The stations a scan tries (1..50 unless set; tests keep it short).
    void SetScanStations(std::vector<int> stations) { scanStations_ = std::move(stations); }

    // Looks again at what stands behind each port (also on entering the page).
    void RefreshPorts();
    // Where sysfs is (Linux: "/sys") and how the system's ports are listed;
    // tests give a fake tree and list. Call RefreshPorts afterwards.
    void SetSysfsRoot(std::filesystem::path root) { sysfsRoot_ = std::move(root); }
    void SetPortLister(std::function<std::vector<SerialPortFacts>()> list) {
        listPorts_ = std::move(list);
    }

    // Device names for "COMn" (the port table by default).
    void SetPortResolver(commpage::PortResolver resolve) { resolve_ = std::move(resolve); }
    // Runs before the link is closed, so no page is still using it.
    void SetBeforeDisconnect(std::function<void()> f) { beforeDisconnect_ = std::move(f); }
    // Asked before the user's disconnect (button or menu) with the way to go
    // on; it may call that later, or never (the user kept the link).
    void SetDisconnectGate(std::function<void(std::function<void()>)> gate) {
        disconnectGate_ = std::move(gate);
    }

signals:
    // The menu check marks: true = "连接伺服" checked, false = "断开伺服" checked.
    void MarksChanged(bool connected);

private:
    enum class Attempt { Failed, NoReply, Answered };
    // Runs an attempt with the lists' selections and asks the drive once, on
    // the link; Failed and NoReply reach `done` after their message.
    void TryConnect(std::function<void(Attempt)> done);
    void SetListsEnabled(bool on);
    void CreateScanControls();
    void CreatePortControls();
    void ShowPortDetail();
    const PortDetail* SelectedPortDetail() const;
    void OnScanProgress(int done, int total, int baud, int station);
    void OnScanFound(const ScanHit& hit);
    void OnScanFinished(const ScanResult& result);
    void UpdateScanControls();
    void ShowConnectOutcome(const commpage::ConnectOutcome& connect, bool answered,
                            const std::function<void(Attempt)>& done);
    // `closed` runs once the port is closed.
    void CloseLink(std::function<void()> closed);
    // A 断开伺服 asked while the page was busy, carried out now that it is not.
    void RunAskedDisconnect();
    QString ButtonLabel(bool connected) const;
    void PassDisconnectGate(std::function<void()> go);

    QComboBox* baudList_ = nullptr;
    QComboBox* portList_ = nullptr;
    QComboBox* stationList_ = nullptr;
    QPushButton* button_ = nullptr;
    QPushButton* scanButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* connectFoundButton_ = nullptr;
    QProgressBar* scanProgress_ = nullptr;
    QLabel* scanStatus_ = nullptr;
    QListWidget* scanResults_ = nullptr;
    std::unique_ptr<ScanJob> scan_;
    std::function<void(std::function<void()>)> disconnectGate_;
    std::vector<int> scanStations_;
    std::string scanDevice_;  // the port the running (or last) scan uses
    QListWidget* portOverview_ = nullptr;
    QLabel* portDetail_ = nullptr;
    std::vector<PortDetail> ports_;
    std::filesystem::path sysfsRoot_ = "/sys";
    std::function<std::vector<SerialPortFacts>()> listPorts_;
    commpage::PortResolver resolve_;
    std::function<void()> beforeDisconnect_;
    bool disconnectAsked_ = false;
};

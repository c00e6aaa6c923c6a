// The communication page's port details: what each "COMn" stands for, the
// ports that exist first, and advice when a USB adapter answers late.

#include <QComboBox>
#include <QLabel>
#include <QListWidget>

#include "ui/comm/comm_page.h"
#include "ui/comm/serial_port_list.h"

namespace {

// Each overview row carries its COM number, since existing ports are listed first and the row
// position therefore does not give the number.
constexpr int kComRole = Qt::UserRole;

}  // namespace

void CommPage::CreatePortControls() {
    portOverview_ = new QListWidget(this);
    portOverview_->setToolTip(QStringLiteral("各端口对应的设备，存在的排在前面；单击选择端口"));
    AddControl(portOverview_, kPortOverviewId, 4, 46, 104, 150);
    portDetail_ = new QLabel(this);
    portDetail_->setWordWrap(true);
    portDetail_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    portDetail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    AddControl(portDetail_, kPortDetailId, 316, 46, 104, 150);
    connect(portOverview_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // setCurrentIndex works on a disabled list too, so without this test a click could change
        // the port selection while a link or a scan holds the port.
        if (portList_->isEnabled()) {
            // The combo lists COM1 upward from index 0, so a click on COM3 selects index 2.
            portList_->setCurrentIndex(item->data(kComRole).toInt() - 1);
        }
    });
    // The constructor selects its port before this connection exists, so the first detail text
    // comes from the RefreshPorts call below.
    connect(portList_, &QComboBox::currentIndexChanged, this, [this] { ShowPortDetail(); });
    if (!listPorts_) {
        listPorts_ = &SystemSerialPorts;
    }
    RefreshPorts();
}

void CommPage::RefreshPorts() {
    ports_ = DescribePorts(resolve_, listPorts_ ? listPorts_() : std::vector<SerialPortFacts>{},
                           sysfsRoot_);
    portOverview_->clear();
    for (const PortDetail& p : ports_) {
        auto* item = new QListWidgetItem(QString::fromStdU16String(PortSummary(p)), portOverview_);
        item->setData(kComRole, p.comPort);
        item->setToolTip(QString::fromStdU16String(PortDetailText(p)));
        if (!p.exists) {
            item->setForeground(Qt::gray);
        }
        // A port numbered outside the combo's entries still gets its overview row, but there is no
        // combo entry to hold its tooltip.
        if (p.comPort >= 1 && p.comPort <= portList_->count()) {
            portList_->setItemData(p.comPort - 1, item->toolTip(), Qt::ToolTipRole);
        }
    }
    ShowPortDetail();
}

// The pointer refers into ports_ and is valid only until the next RefreshPorts replaces that
// vector. Without a selection the index is -1, so number 0 is searched for.
const PortDetail* CommPage::SelectedPortDetail() const {
    const int com = portList_->currentIndex() + 1;
    for (const PortDetail& p : ports_) {
        if (p.comPort == com) {
            return &p;
        }
    }
    return nullptr;
}

void CommPage::ShowPortDetail() {
    if (portDetail_ == nullptr) {
        return;
    }
    const PortDetail* p = SelectedPortDetail();
    if (p == nullptr) {
        portDetail_->clear();
        return;
    }
    QString text = QString::fromStdU16String(PortDetailText(*p));
    const std::u16string advice = LatencyAdvice(*p, sysfsRoot_);
    if (!advice.empty()) {
        text += QStringLiteral("\n\n⚠ ") + QString::fromStdU16String(advice);
    }
    portDetail_->setText(text);
    // The empty style sheet takes away the red left by a port shown earlier with advice.
    portDetail_->setStyleSheet(advice.empty() ? QString()
                                              : QStringLiteral("QLabel { color: #b71c1c; }"));
    portDetail_->setProperty("latencyWarning", !advice.empty());
}

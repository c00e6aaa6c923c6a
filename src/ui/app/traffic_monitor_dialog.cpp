/*
 * Shows the link's traffic in a table that a 200 ms timer fills from the model while the window is
 * visible. Each Refresh fetches one batch and queues another turn when more is waiting; pausing
 * stops the fetching but not the timer. The two combo boxes narrow the rows through the model's
 * filter, and the CSV export takes its text from the same model. One flag, follow_, decides
 * whether the view sticks to the newest row: scrolling changes it, while showing the window or
 * choosing a filter turns it on again.
 */
#include "ui/app/traffic_monitor_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <string>

#include "ui/app/history_table.h"
#include "ui/app/traffic_monitor_model.h"

namespace {

// Often enough to look live, seldom enough that a fast recording's rows
// arrive in a few large batches.
constexpr int kRefreshMs = 200;

}  // namespace

TrafficMonitorDialog::TrafficMonitorDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("trafficMonitor"));
    setWindowTitle(QStringLiteral("通讯监视"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    resize(1100, 560);

    model_ = new TrafficMonitorModel(this);
    view_ = new QTableView(this);
    view_->setObjectName(QStringLiteral("trafficTable"));
    view_->setModel(model_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setWordWrap(false);
    view_->verticalHeader()->hide();
    // Fixed row heights: the view need not measure a hundred thousand rows.
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 6);
    QHeaderView* header = view_->horizontalHeader();
    header->setStretchLastSection(true);
    // The bytes' cell holds what its column shows, and a little more for the
    // ellipsis to stand in for.
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        if (column == TrafficMonitorModel::kBytes) {
            // With "00 " 20 pixels wide, a 330 pixel column gives 330 / 20 + 2 = 18 bytes. The
            // lower bound of 1 keeps the division valid if the font reports no width.
            const int perByte =
                std::max(1, view_->fontMetrics().horizontalAdvance(QStringLiteral("00 ")));
            model_->SetShownBytes(static_cast<std::size_t>(width / perByte + 2));
        }
    });
    // Set after the connect above, so a change to the bytes' column here already reaches
    // SetShownBytes.
    const int widths[] = {110, 44, 44, 56, 330, 300};
    for (int c = 0; c < 6; ++c) {
        view_->setColumnWidth(c, widths[c]);
    }

    pause_ = new QCheckBox(QStringLiteral("暂停"), this);
    pause_->setObjectName(QStringLiteral("trafficPause"));
    outcome_ = new QComboBox(this);
    outcome_->setObjectName(QStringLiteral("trafficOutcome"));
    // Added without item data: ApplyFilter reads the invalid QVariant as "no limit". The first
    // entry of the function list works the same way.
    outcome_->addItem(QStringLiteral("全部结果"));
    const std::pair<const char*, traffic::Outcome> outcomes[] = {
        {"应答", traffic::Outcome::Answered},
        {"超时", traffic::Outcome::Timeout},
        {"CRC错误", traffic::Outcome::CrcError},
        {"站号不符", traffic::Outcome::WrongStation},
        {"迟到应答已清除", traffic::Outcome::LateDrained},
        {"乱码", traffic::Outcome::Garbage},
        {"发送失败", traffic::Outcome::SendFailed},
    };
    for (const auto& [text, outcome] : outcomes) {
        outcome_->addItem(QString::fromUtf8(text), static_cast<int>(outcome));
    }
    function_ = new QComboBox(this);
    function_->setObjectName(QStringLiteral("trafficFunction"));
    function_->addItem(QStringLiteral("全部功能码"));
    // The labels show the codes in hexadecimal, as the values are written: "10" stands for 0x10,
    // which is 16 and not ten.
    const std::pair<const char*, int> functions[] = {
        {"03 读寄存器", 0x03}, {"06 写寄存器", 0x06}, {"10 写多个寄存器", 0x10},
        {"01 读线圈", 0x01},   {"02 读输入", 0x02},   {"55 采样读取", 0x55},
        {"66 频谱读取", 0x66},
    };
    for (const auto& [text, function] : functions) {
        function_->addItem(QString::fromUtf8(text), function);
    }
    auto* clear = new QPushButton(QStringLiteral("清空"), this);
    clear->setObjectName(QStringLiteral("trafficClear"));
    auto* exportCsv = new QPushButton(QStringLiteral("导出 CSV..."), this);
    exportCsv->setObjectName(QStringLiteral("trafficExport"));
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("trafficCount"));

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("结果:"), this));
    top->addWidget(outcome_);
    top->addWidget(new QLabel(QStringLiteral("功能码:"), this));
    top->addWidget(function_);
    top->addWidget(pause_);
    top->addStretch(1);
    top->addWidget(count_);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(clear);
    bottom->addStretch(1);
    bottom->addWidget(exportCsv);
    bottom->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(view_, 1);
    layout->addLayout(bottom);

    // Follows the newest row only while the user has not scrolled away. The
    // view lays out new rows later, so the range is where to catch up.
    QScrollBar* bar = view_->verticalScrollBar();
    // With a maximum of 500, scrolling to 480 stops the following and returning to 500 resumes it.
    // When new rows raise the maximum to 520, the value is still 500 and follow_ still true as
    // rangeChanged arrives, so the bar moves on to 520.
    connect(bar, &QScrollBar::valueChanged, this,
            [this, bar](int value) { follow_ = value >= bar->maximum(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (follow_) {
            bar->setValue(maximum);
        }
    });
    timer_.setInterval(kRefreshMs);
    connect(&timer_, &QTimer::timeout, this, &TrafficMonitorDialog::Refresh);
    connect(outcome_, &QComboBox::currentIndexChanged, this, &TrafficMonitorDialog::ApplyFilter);
    connect(function_, &QComboBox::currentIndexChanged, this, &TrafficMonitorDialog::ApplyFilter);
    // Refresh updates the count only when it fetched something, so the label is renewed here in
    // both directions; otherwise the paused suffix could stay or be missing.
    connect(pause_, &QCheckBox::toggled, this, [this](bool paused) {
        if (!paused) {
            Refresh();
        }
        UpdateCount();
    });
    connect(clear, &QPushButton::clicked, this, [this] {
        model_->ClearRows();
        UpdateCount();
    });
    connect(exportCsv, &QPushButton::clicked, this, &TrafficMonitorDialog::ExportCsv);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    UpdateCount();
}

bool TrafficMonitorDialog::Paused() const {
    return pause_->isChecked();
}

// Called by the timer, by showEvent, when the pause ends and by its own queued turn. The pause is
// tested here, so it holds for all of them, and a pause set during a backlog also ends the
// catching up.
void TrafficMonitorDialog::Refresh() {
    if (Paused()) {
        return;
    }
    const TrafficMonitorModel::Fetched fetched = model_->Fetch();
    if (fetched != TrafficMonitorModel::Fetched::None) {
        UpdateCount();
    }
    // More than one batch waiting (the window was hidden, or the line is
    // fast): the rest follows in later turns of the loop, so nothing else
    // waits behind one long one.
    if (fetched == TrafficMonitorModel::Fetched::More && !catchingUp_) {
        // Keeps a single follow-up queued. Without it, each timer tick during a long backlog would
        // start another chain of turns beside the running one.
        catchingUp_ = true;
        QTimer::singleShot(0, this, [this] {
            catchingUp_ = false;
            // The window may have been hidden since this turn was queued; showEvent then takes up
            // the fetching again.
            if (isVisible()) {
                Refresh();
            }
        });
    }
}

// Both choices are passed on together, whichever box changed: timeout with "03" gives the filter
// Timeout and 3, and a first entry gives nullopt for its part. A new filter changes which rows
// exist, so the old scroll position is dropped for the newest row.
void TrafficMonitorDialog::ApplyFilter() {
    const QVariant outcome = outcome_->currentData();
    const QVariant function = function_->currentData();
    model_->SetFilter(outcome.isValid() ? std::optional<traffic::Outcome>(
                                              static_cast<traffic::Outcome>(outcome.toInt()))
                                        : std::nullopt,
                      function.isValid() ? std::optional<int>(function.toInt()) : std::nullopt);
    follow_ = true;
    view_->scrollToBottom();
    UpdateCount();
}

void TrafficMonitorDialog::UpdateCount() {
    QString text = QStringLiteral("显示 %1 行 / 共 %2 行")
                       .arg(model_->rowCount())
                       .arg(static_cast<qulonglong>(model_->Total()));
    if (Paused()) {
        text += QStringLiteral(" (已暂停)");
    }
    count_->setText(text);
}

// No Refresh comes first, so while paused the export is not preceded by a fetch of newer traffic.
void TrafficMonitorDialog::ExportCsv() {
    SaveCsvAs(model_->Csv());
}

// Fetches at once instead of leaving the table stale until the first tick. The timer runs only
// between here and hideEvent, so a dialog that was built but not shown fetches nothing by itself.
void TrafficMonitorDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Refresh();
    follow_ = true;
    view_->scrollToBottom();
    timer_.start();
}

void TrafficMonitorDialog::hideEvent(QHideEvent* event) {
    // Nobody looks: the link's log keeps the rows until the window is back.
    timer_.stop();
    QDialog::hideEvent(event);
}

void TrafficMonitorDialog::AddMenuEntry(QMenu* menu, QWidget* owner) {
    QAction* action = menu->addAction(QStringLiteral("通讯监视"));
    action->setObjectName(QStringLiteral("trafficMonitorAction"));
    // The pointer is shared so that it outlives this function inside the connected lambda. Closing
    // the dialog only hides it, so the next choice shows the same one with its rows and filter;
    // the QPointer turns null if the dialog is destroyed, and a new one is then made.
    auto window = std::make_shared<QPointer<TrafficMonitorDialog>>();
    QObject::connect(action, &QAction::triggered, owner, [owner, window] {
        // Kept once made, beside the pages: it may stay open while the user works.
        if (window->isNull()) {
            *window = new TrafficMonitorDialog(owner);
        }
        (*window)->show();
        (*window)->raise();
        (*window)->activateWindow();
    });
}

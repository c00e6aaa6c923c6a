// The scope panel's controls: five groups, each wired to the panel's operations.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "graph/push_graph.h"
#include "ui/waveform/scope_panel.h"
#include "ui/waveform/waveform_page.h"
#include "ui/widgets/prompter.h"

namespace {

// Builds the group boxes of the scope panel and connects their widgets to the panel's operations.
// Each Build function returns a box parented to the panel, so Qt's object tree frees it together
// with its children. Widgets that are read or filled later are kept in members, which stay null
// until their box has been built; the push buttons stay local. The slots hold little logic: they
// ask for a path, turn a list index into a channel number or read the controls, then hand over to
// methods such as AnalyseStepOf, Arm and ExportCsv.
QPushButton* Button(const QString& text, const char* name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Enter typed in a field must not press a button, as it could with an auto-default button
    // inside a dialog.
    b->setAutoDefault(false);
    return b;
}

}  // namespace

// The boxes are created without text, colour or state; FillLegend sets those from the graph's
// lines. A click travels the other way, from the box to the graph and then through Refresh.
QWidget* ScopePanel::BuildLegendBox() {
    auto* box = new QGroupBox(QStringLiteral("图例"), this);
    auto* row = new QGridLayout(box);
    static constexpr int kShowIds[4] = {graph_cmd::kShowChannel1, graph_cmd::kShowChannel2,
                                        graph_cmd::kShowChannel3, graph_cmd::kShowChannel4};
    for (int k = 0; k < 4; ++k) {
        auto* check = new QCheckBox(box);
        check->setObjectName(QStringLiteral("scopeLegend%1").arg(k + 1));
        // The graph menu's own command, so its check mark and this one agree.
        connect(check, &QCheckBox::toggled, this, [this, k](bool on) {
            // The line is looked up at each toggle instead of being captured, so no line pointer
            // is held between clicks. The command goes out only when box and line disagree: with
            // the line hidden and the box just checked, `on` is true and `visible` false, so it is
            // sent. If they already agree, or there is no such line, only Refresh runs.
            const PushGraphLine* line = graph_->FindLine(k);
            if (line != nullptr && line->visible != on) {
                graph_->OnCommand(kShowIds[k]);
            }
            Refresh();
        });
        legend_[static_cast<std::size_t>(k)] = check;
        // One a line: the docked panel is narrow, and "名称 [单位]  刻度/格" is long.
        row->addWidget(check, k, 0);
    }
    return box;
}

QWidget* ScopePanel::BuildCursorBox() {
    auto* box = new QGroupBox(QStringLiteral("光标与测量"), this);
    auto* v = new QVBoxLayout(box);
    // Both tables start with headings and no rows. The column count given here has to match the
    // heading list, 4 for this table and 8 for the measurements, since headings past the last
    // column are dropped.
    readout_ = new QTableWidget(0, 4, box);
    readout_->setObjectName(QStringLiteral("scopeReadout"));
    readout_->setHorizontalHeaderLabels(
        {QString(), QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("Δ")});
    readout_->verticalHeader()->hide();
    v->addWidget(readout_);
    rangeLabel_ = new QLabel(box);
    rangeLabel_->setObjectName(QStringLiteral("scopeRange"));
    v->addWidget(rangeLabel_);
    measure_ = new QTableWidget(0, 8, box);
    measure_->setObjectName(QStringLiteral("scopeMeasure"));
    measure_->setHorizontalHeaderLabels({QString(), QStringLiteral("最小"), QStringLiteral("最大"),
                                         QStringLiteral("峰峰值"), QStringLiteral("平均"),
                                         QStringLiteral("有效值"), QStringLiteral("频率 (Hz)"),
                                         QStringLiteral("幅值")});
    measure_->verticalHeader()->hide();
    v->addWidget(measure_);
    auto* clear = Button(QStringLiteral("清除光标"), "scopeCursorsClear", box);
    connect(clear, &QPushButton::clicked, this, [this] { ClearCursors(); });
    auto* fit = Button(QStringLiteral("适配所有通道(F)"), "scopeFit", box);
    connect(fit, &QPushButton::clicked, this, [this] {
        // FitChannels belongs to WaveformPage, while page_ is a plain QWidget; under any other
        // kind of page the button does nothing.
        if (auto* page = qobject_cast<WaveformPage*>(page_)) {
            page->FitChannels();
        }
    });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(clear);
    buttons->addWidget(fit);
    v->addLayout(buttons);
    return box;
}

QWidget* ScopePanel::BuildStepBox() {
    auto* box = new QGroupBox(QStringLiteral("阶跃响应"), this);
    auto* v = new QVBoxLayout(box);
    auto* row = new QHBoxLayout;
    stepChannel_ = new QComboBox(box);
    stepChannel_->setObjectName(QStringLiteral("scopeStepChannel"));
    // Items go in channel order and nothing else is in the list, so the row index is the channel
    // number AnalyseStepOf expects: CH1 gives 0, CH4 gives 3. An extra first item would shift
    // every channel.
    for (int k = 0; k < 4; ++k) {
        stepChannel_->addItem(QStringLiteral("CH%1").arg(k + 1));
    }
    row->addWidget(stepChannel_);
    auto* run = Button(QStringLiteral("分析"), "scopeStepRun", box);
    connect(run, &QPushButton::clicked, this,
            [this] { AnalyseStepOf(stepChannel_->currentIndex()); });
    row->addWidget(run);
    auto* clear = Button(QStringLiteral("清除标记"), "scopeStepClear", box);
    connect(clear, &QPushButton::clicked, this, [this] {
        // Only the flag is dropped, the rest of overlay_.step stays as it was. The marks leave the
        // screen with the repaint requested below.
        overlay_.step.shown = false;
        stepLabel_->clear();
        graph_->update();
    });
    row->addWidget(clear);
    v->addLayout(row);
    stepLabel_ = new QLabel(box);
    stepLabel_->setObjectName(QStringLiteral("scopeStepResult"));
    stepLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->addWidget(stepLabel_);
    return box;
}

// All trigger controls lead to ReadTriggerControls, which takes them together, so a change to one
// applies the whole set-up. The button additionally arms.
QWidget* ScopePanel::BuildTriggerBox() {
    auto* box = new QGroupBox(QStringLiteral("触发"), this);
    auto* v = new QVBoxLayout(box);
    auto* row = new QHBoxLayout;
    trigMode_ = new QComboBox(box);
    trigMode_->setObjectName(QStringLiteral("scopeTrigMode"));
    trigMode_->addItems({QStringLiteral("关闭"), QStringLiteral("自动"), QStringLiteral("单次"),
                         QStringLiteral("正常")});
    trigChannel_ = new QComboBox(box);
    trigChannel_->setObjectName(QStringLiteral("scopeTrigChannel"));
    for (int k = 0; k < 4; ++k) {
        trigChannel_->addItem(QStringLiteral("CH%1").arg(k + 1));
    }
    trigEdge_ = new QComboBox(box);
    trigEdge_->setObjectName(QStringLiteral("scopeTrigEdge"));
    trigEdge_->addItems(
        {QStringLiteral("上升沿"), QStringLiteral("下降沿"), QStringLiteral("报警")});
    trigLevel_ = new QLineEdit(QStringLiteral("0"), box);
    trigLevel_->setObjectName(QStringLiteral("scopeTrigLevel"));
    trigPre_ = new QSpinBox(box);
    trigPre_->setObjectName(QStringLiteral("scopeTrigPre"));
    // The share before the trigger is capped at 90 percent, so at least a tenth of the frame is
    // left for what follows the edge.
    trigPre_->setRange(0, 90);
    trigPre_->setValue(10);
    trigPre_->setSuffix(QStringLiteral(" % 预触发"));
    row->addWidget(trigMode_);
    row->addWidget(trigChannel_);
    row->addWidget(trigEdge_);
    v->addLayout(row);
    // Level and pre-trigger on a line of their own, to fit the docked width.
    auto* levelRow = new QHBoxLayout;
    levelRow->addWidget(new QLabel(QStringLiteral("电平"), box));
    levelRow->addWidget(trigLevel_, 1);
    levelRow->addWidget(trigPre_);
    v->addLayout(levelRow);
    auto* row2 = new QHBoxLayout;
    auto* arm = Button(QStringLiteral("准备"), "scopeTrigArm", box);
    connect(arm, &QPushButton::clicked, this, [this] {
        // Read first, then arm: a level still being typed may not have raised editingFinished yet,
        // and Arm would otherwise work with the previous settings.
        ReadTriggerControls();
        Arm();
    });
    row2->addWidget(arm);
    trigStatus_ = new QLabel(box);
    trigStatus_->setObjectName(QStringLiteral("scopeTrigStatus"));
    trigStatus_->setWordWrap(true);
    row2->addWidget(trigStatus_, 1);
    v->addLayout(row2);
    // `activated` reports only choices made by the user. Setting an index from code does not raise
    // it, so the lists can be updated by the program without the controls being read back halfway
    // through.
    for (QComboBox* c : {trigMode_, trigChannel_, trigEdge_}) {
        connect(c, &QComboBox::activated, this, [this] { ReadTriggerControls(); });
    }
    // Waits for Enter or loss of focus, so a half-typed level such as "-" or "1" on the way to
    // "150" is not applied.
    connect(trigLevel_, &QLineEdit::editingFinished, this, [this] { ReadTriggerControls(); });
    connect(trigPre_, &QSpinBox::editingFinished, this, [this] { ReadTriggerControls(); });
    return box;
}

QWidget* ScopePanel::BuildReferenceBox() {
    auto* box = new QGroupBox(QStringLiteral("参考波形"), this);
    auto* row = new QGridLayout(box);
    auto* keep = Button(QStringLiteral("保留当前"), "scopeRefKeep", box);
    connect(keep, &QPushButton::clicked, this, [this] { KeepCurrentAsReference(); });
    auto* load = Button(QStringLiteral("载入 .kvw..."), "scopeRefLoad", box);
    connect(load, &QPushButton::clicked, this, [this] {
        const QString path = ThePrompter().OpenFile(
            QString(), QString(), QStringLiteral("Wave File1 (*.kvw);;All Files (*.*)"));
        // An empty path means no file was chosen; the present reference then stays.
        if (!path.isEmpty()) {
            LoadReference(path);
        }
    });
    auto* clear = Button(QStringLiteral("清除"), "scopeRefClear", box);
    connect(clear, &QPushButton::clicked, this, [this] {
        overlay_.ClearReference();
        // The remembered trigger sample belongs to the trace just cleared. Left set, it could be
        // used to align a reference it has nothing to do with.
        referenceTrigger_.reset();
        graph_->update();
    });
    refAlign_ = new QComboBox(box);
    refAlign_->setObjectName(QStringLiteral("scopeRefAlign"));
    refAlign_->addItems({QStringLiteral("按起点对齐"), QStringLiteral("按触发点对齐")});
    // Row 1 is alignment at the trigger, row 0 alignment at the start; the order of the two items
    // above is therefore part of the logic.
    connect(refAlign_, &QComboBox::activated, this,
            [this](int i) { SetReferenceAlignedAtTrigger(i == 1); });
    refDiff_ = new QComboBox(box);
    refDiff_->setObjectName(QStringLiteral("scopeRefDiff"));
    refDiff_->addItem(QStringLiteral("无差值"));
    for (int k = 0; k < 4; ++k) {
        refDiff_->addItem(QStringLiteral("差值 CH%1").arg(k + 1));
    }
    // Row 0 is the "none" entry, so the index is one ahead of the channel: row 0 gives -1, which
    // switches the difference off, and row 3 (CH3) gives channel 2.
    connect(refDiff_, &QComboBox::activated, this, [this](int i) { SetDifferenceChannel(i - 1); });
    row->addWidget(keep, 0, 0);
    row->addWidget(load, 0, 1);
    row->addWidget(clear, 0, 2);
    row->addWidget(refAlign_, 1, 0, 1, 2);
    row->addWidget(refDiff_, 1, 2);
    return box;
}

QWidget* ScopePanel::BuildExportBox() {
    auto* box = new QGroupBox(QStringLiteral("导出"), this);
    auto* row = new QHBoxLayout(box);
    auto* all = Button(QStringLiteral("CSV（整个录波）..."), "scopeCsvAll", box);
    auto* visible = Button(QStringLiteral("CSV（可见范围）..."), "scopeCsvVisible", box);
    auto* png = Button(QStringLiteral("PNG..."), "scopePng", box);
    // Shared by both CSV buttons. The slots below capture it by value because this local is gone
    // once the function returns, long before a click; the copy carries only the panel pointer.
    auto csv = [this](bool visibleOnly) {
        const QString path = ThePrompter().SaveFile(
            QString(), QString(), QStringLiteral("CSV 文件 (*.csv)"), QStringLiteral("csv"));
        if (!path.isEmpty()) {
            ExportCsv(path, visibleOnly);
        }
    };
    connect(all, &QPushButton::clicked, this, [csv] { csv(false); });
    connect(visible, &QPushButton::clicked, this, [csv] { csv(true); });
    connect(png, &QPushButton::clicked, this, [this] {
        const QString path = ThePrompter().SaveFile(
            QString(), QString(), QStringLiteral("PNG 图片 (*.png)"), QStringLiteral("png"));
        if (!path.isEmpty()) {
            ExportPng(path);
        }
    });
    row->addWidget(all);
    row->addWidget(visible);
    row->addWidget(png);
    return box;
}

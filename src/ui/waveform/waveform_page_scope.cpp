// The waveform page's measuring aids: fitting the channels' scale to their
// data, the one offer to do so after the first recording, the scope keys
// wherever the focus is on the page, and the room the docked scope panel takes.
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <algorithm>
#include <vector>

#include "graph/channel_fit.h"
#include "graph/push_graph.h"
#include "ui/waveform/scope_panel.h"
#include "ui/waveform/waveform_page.h"
#include "ui/widgets/number_edit.h"

namespace {

constexpr int kFitButtonId = 1570;
constexpr int kFitOfferId = 1571;
// The docked panel's width: its buttons side by side; on a narrow page no
// more than two fifths of it, so the graph keeps most of the room.
constexpr int kScopeDockWidth = 400;

// Once per program: a user who saw the offer once knows where fitting is.
bool fitOfferShown = false;

}  // namespace

void WaveformPage::BuildScopeControls() {
    auto* fit = new QPushButton(QStringLiteral("适配(F)"), this);
    AddControl(fit, kFitButtonId, 214, 233, 40, 16);
    connect(fit, &QPushButton::clicked, this, &WaveformPage::FitChannels);
    fitOffer_ =
        new QLabel(QStringLiteral("提示：波形太平或超出？按“适配(F)”让各通道格子适合数据"), this);
    AddControl(fitOffer_, kFitOfferId, 172, 258, 248, 12);
    fitOffer_->hide();
    connect(graph_, &PushGraph::fitRequested, this, &WaveformPage::FitChannels);
    connect(graph_, &PushGraph::scopeToolsRequested, scope_, &ScopePanel::ToggleDocked);
    scope_->installEventFilter(this);

    // One unit system: the readout and the value axis in the channel's own
    // unit, as the scope table and the CSV give it.
    graph_->lineLabel = [this](int id) -> std::optional<PushGraph::LineLabel> {
        if (id < 0 || id >= 4) {
            return std::nullopt;
        }
        const ScopeChannel c = scope_->Describe(id);
        return PushGraph::LineLabel{QString::fromStdString(c.name), QString::fromStdString(c.unit),
                                    c.scale};
    };
    for (int k = 0; k < 4; ++k) {
        connect(unitsEdits_[k], &QLineEdit::textChanged, this, [this, k] { UpdateUnitsHint(k); });
        connect(combos_[k], &QComboBox::currentIndexChanged, this, [this, k] {
            UpdateUnitsHint(k);
            scope_->Refresh();
        });
        UpdateUnitsHint(k);
    }
    connect(this, &WaveformPage::SamplesPushed, this, [this] {
        if (!fitOfferShown) {
            fitOfferShown = true;
            fitOffer_->show();
        }
    });

    // Window shortcuts of the page: they act whenever the page is shown, and
    // an edit that has the focus keeps its own keys (arrows, digits, Delete).
    auto key = [this](const QKeySequence& seq, auto action) {
        auto* s = new QShortcut(seq, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, action);
    };
    key(QKeySequence(Qt::Key_F), [this] { FitChannels(); });
    key(QKeySequence(Qt::Key_F4), [this] { scope_->ToggleDocked(); });
    key(QKeySequence(Qt::Key_Left), [this] { scope_->MoveActiveCursor(-1); });
    key(QKeySequence(Qt::Key_Right), [this] { scope_->MoveActiveCursor(1); });
    key(QKeySequence(Qt::SHIFT | Qt::Key_Left), [this] { scope_->MoveActiveCursor(-10); });
    key(QKeySequence(Qt::SHIFT | Qt::Key_Right), [this] { scope_->MoveActiveCursor(10); });
    key(QKeySequence(Qt::Key_1), [this] { scope_->SetActiveCursor(0); });
    key(QKeySequence(Qt::Key_2), [this] { scope_->SetActiveCursor(1); });
    key(QKeySequence(Qt::Key_Delete), [this] { scope_->ClearCursors(); });
}

int WaveformPage::ScopeDockWidth() const {
    return std::min(kScopeDockWidth, width() * 2 / 5);
}

QRect WaveformPage::ClientArea() const {
    if (scope_ == nullptr || !scope_->Docked()) {
        return rect();
    }
    return rect().adjusted(0, 0, -ScopeDockWidth(), 0);
}

bool WaveformPage::StaysEnabledWhenBusy(const QWidget* control) const {
    // The panel works on the graph's samples only, never on the link.
    return control == scope_;
}

void WaveformPage::resizeEvent(QResizeEvent* event) {
    PageBase::resizeEvent(event);
    DockScope();
}

bool WaveformPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scope_ &&
        (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)) {
        DockScope();
    }
    return PageBase::eventFilter(watched, event);
}

void WaveformPage::DockScope() {
    if (scope_ == nullptr) {
        return;
    }
    Relayout();
    if (scope_->Docked()) {
        const int w = ScopeDockWidth();
        scope_->setGeometry(width() - w, 0, w, height());
        scope_->raise();
    }
    graph_->SetMenuCheck(graph_cmd::kScopeTools, scope_->Docked());
    graph_->update();
}

void WaveformPage::UpdateUnitsHint(int k) {
    const ScopeChannel c = scope_->Describe(k);
    const double raw = unitsPerDivision_[k];
    QString hint = QStringLiteral("每格 %1").arg(unitsPerDivision_[k]);
    if (c.scale != 1.0 || !c.unit.empty()) {
        hint += QStringLiteral(" = %1").arg(AxisNumberText(raw * c.scale, 1e-6));
        if (!c.unit.empty()) {
            hint += QLatin1Char(' ') + QString::fromStdString(c.unit);
        }
    }
    hint += QStringLiteral("（%1）").arg(QString::fromStdString(c.name));
    unitsEdits_[k]->setToolTip(hint);
}

void WaveformPage::ForgetFitOffer() {
    fitOfferShown = false;
}

bool WaveformPage::FitOffered() const {
    return fitOffer_->isVisible();
}

void WaveformPage::FitChannels() {
    fitOffer_->hide();
    bool any = false;
    for (int k = 0; k < 4; ++k) {
        PushGraphLine* line = graph_->FindLine(k);
        if (line == nullptr || !line->visible || line->points.empty()) {
            continue;
        }
        std::vector<double> values;
        values.reserve(line->points.size());
        for (std::size_t i = 0; i < line->points.size(); ++i) {
            values.push_back(line->points[i]);
        }
        const ChannelFit fit = FitChannel(values);
        // Through the page's fields, so the edits, the graph and a saved
        // recording all say the same.
        unitsPerDivision_[k] = fit.unitsPerDivision;
        shiftAmount_[k] = fit.unitsPerDivision;
        line->homeMin = line->viewMin = fit.low;
        line->homeMax = line->viewMax = fit.High();
        any = true;
    }
    if (any) {
        ShowFields();
        scope_->Refresh();
    }
    graph_->update();
}

QString WaveformPage::UnitsHint(int k) const {
    return unitsEdits_[k]->toolTip();
}

#include "ui/tuning/spectrum_page.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <chrono>

#include "drive/app/change_journal.h"
#include "drive/app/kelvara_app.h"
#include "drive/params/param_rules.h"
#include "drive/tuning/notch_suggest.h"
#include "drive/tuning/tuning_values.h"
#include "drive/tuning/tuning_write.h"
#include "graph/spectrum_graph.h"
#include "link/line_stats.h"
#include "link/modbus_link.h"
#include "ui/tuning/spectrum_assistant.h"
#include "ui/widgets/link_jobs.h"
#include "ui/widgets/prompter.h"
#include "ui/widgets/qt_text.h"

namespace {

constexpr int kFetchButton = 1401;
constexpr int kGraphPlaceholder = 1553;
// The tuning assistant's controls, below the fetch button.
constexpr int kPeakList = 1601;
constexpr int kApplyProposal = 1602;
constexpr int kLinkCheckAttempts = 3;
constexpr int kLinkCheckPauseMs = 75;
constexpr int kIdleNapMs = 20;

struct NotchRow {
    int edit;
    int label;
    const char* labelText;
};

// Registers 155..160 in this order; their messages are kNotchTexts.
constexpr NotchRow kNotchRows[kNotchCount] = {
    {1451, 1555, "陷波1开启"}, {1452, 1554, "第一陷波滤波频率"}, {1453, 1556, "第一陷波滤波深度"},
    {1454, 1557, "陷波2开启"}, {1455, 1558, "第二陷波滤波频率"}, {1456, 1559, "第二陷波滤波深度"},
};

const QString kLinkCaption = QStringLiteral("通信异常");

bool Connected() {
    return theApp().connected != 0;
}

}  // namespace

SpectrumPage::SpectrumPage(QWidget* parent) : PageBase(parent) {
    SetDesignSize(438, 280);
    SetFullScreenStart(false);
    CreateControls();
    readTimer_.setSingleShot(true);
    connect(&readTimer_, &QTimer::timeout, this, &SpectrumPage::ReadAllNotches);
    worker_ = std::thread([this] { WorkerLoop(); });
}

SpectrumPage::~SpectrumPage() {
    threadExit_ = true;
    pageActive_ = false;
    spectrumRequested_ = false;
    Wake();
    // The worker uses this object; it must be gone before the members are.
    if (worker_.joinable()) {
        worker_.join();
    }
}

void SpectrumPage::CreateControls() {
    static constexpr int kRowY[kNotchCount] = {13, 39, 65, 91, 117, 143};
    for (int row = 0; row < kNotchCount; ++row) {
        const NotchRow& r = kNotchRows[row];
        auto* label = new QLabel(QString::fromUtf8(r.labelText), this);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        AddControl(label, r.label, 5, kRowY[row] + 2, 60, 15);
        auto* edit = new QLineEdit(QStringLiteral("0"), this);
        AddControl(edit, r.edit, 66, kRowY[row], 50, 15);
        edit->installEventFilter(this);
        notch_[static_cast<std::size_t>(row)] = edit;
    }
    auto* fetch = new QPushButton(QStringLiteral("FFT采集"), this);
    AddControl(fetch, kFetchButton, 66, 167, 50, 24);
    connect(fetch, &QPushButton::clicked, this, &SpectrumPage::RequestSpectrum);

    auto* placeholder = new QWidget(this);
    AddControl(placeholder, kGraphPlaceholder, 118, 3, 318, 275);
    graph_ = new SpectrumGraph(this);
    graph_->AttachToPlaceholder(this, kGraphPlaceholder);
    graph_->SetSizingFrame(true);
    graph_->backColor = MakeColorRef(64, 128, 128);
    graph_->gridColor = MakeColorRef(255, 255, 255);
    graph_->xDivisions = 10;
    graph_->yDivisions = 10;
    graph_->windowPoints = 256;
    graph_->xStep = 4;
    graph_->homeXMin = graph_->viewXMin = 0;
    graph_->homeXMax = graph_->viewXMax = 1024;
    graph_->AddLine(0, MakeColorRef(255, 0, 0));
    if (PushGraphLine* line = graph_->FindLine(0)) {
        line->visible = true;
        line->homeMin = line->viewMin = -10000;
        line->homeMax = line->viewMax = 10000;
    }
    graph_->showAxes = true;

    auto* peaks = new QListWidget(this);
    AddControl(peaks, kPeakList, 5, 195, 111, 58);
    auto* apply = new QPushButton(QStringLiteral("应用建议"), this);
    AddControl(apply, kApplyProposal, 5, 256, 111, 20);
    assistant_ = new SpectrumAssistant(graph_, peaks, apply, this);
    connect(assistant_, &SpectrumAssistant::applyRequested, this, &SpectrumPage::ApplyNotches);
    Relayout();
}

bool SpectrumPage::eventFilter(QObject* watched, QEvent* event) {
    focusInTexts_.Note(watched, event);
    if (event->type() == QEvent::FocusOut && !handlingField_) {
        // Focus moving to another window (a message box among them) is not the
        // user leaving the field; a field left as it was is not written.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            for (int row = 0; row < kNotchCount; ++row) {
                QLineEdit* edit = notch_[static_cast<std::size_t>(row)];
                if (watched != edit) {
                    continue;
                }
                const bool changed = focusInTexts_.ChangedSinceFocusIn(edit);
                if (changed) {
                    focusInTexts_.Rebase(edit);
                    handlingField_ = true;
                    WriteNotch(row, "spectrum page notch field");
                    handlingField_ = false;
                }
                focusInTexts_.Left(edit, changed);
            }
        }
    }
    return PageBase::eventFilter(watched, event);
}

void SpectrumPage::EnterPage() {
    pageActive_ = true;
    left_ = false;
    Wake();
    if (theApp().connected != 0) {
        readTimer_.start(kReadDelayMs);
    }
}

void SpectrumPage::LeavePage() {
    // A hidden page reads nothing, not even the pending read of its settings.
    readTimer_.stop();
    left_ = true;
    if (pageActive_) {
        pageActive_ = false;
        spectrumRequested_ = false;
    }
    // The worker's jobs check pageActive_ when they run, and whatever the
    // next page sends queues behind the one under way: nothing to wait for.
}

void SpectrumPage::FinishLinkUse() {
    // Nothing may start on a link that is about to close; EnterPage resumes.
    pageActive_ = false;
    spectrumRequested_ = false;
}

void SpectrumPage::RequestSpectrum() {
    spectrumRequested_ = true;
    Wake();
}

namespace {

// One notch register written and read back, as the page's link job runs it.
TuningWrite WriteNotchWord(CKelvaraApp& app, LinkPort* port, int row, std::uint16_t value,
                           const char* action) {
    const JournalActionScope scope(app, action);
    return WriteTuningWords(app, port, kNotchRegisterFirst + row, &value, 1);
}

}  // namespace

bool SpectrumPage::ReportNotchWrite(int row, const TuningWrite& w) {
    CKelvaraApp& app = theApp();
    // A write that ends after the page was left says nothing over another page.
    if (!w.written) {
        app.commError = 1;
        if (!left_) {
            ThePrompter().Message(QString::fromUtf16(kNotchTexts[row].writeFailed), kLinkCaption,
                                  PromptIcon::Error);
        }
    }
    app.commError = w.read ? 0 : 1;
    if (!w.read && !left_) {
        ThePrompter().Message(QString::fromUtf16(kNotchTexts[row].readFailed), kLinkCaption,
                              PromptIcon::Error);
    }
    return w.written && w.read;
}

void SpectrumPage::WriteNotch(int row, const char* action) {
    if (!Connected()) {
        return;
    }
    const std::optional<std::uint16_t> word =
        NotchWordOf(notch_[static_cast<std::size_t>(row)]->text().toStdU16String());
    if (!word) {
        // Read as 0 it would switch a notch off that nobody chose to: refused,
        // and the field shows again what the drive holds.
        ThePrompter().Message(ToQString(kNotANumberText), ToQString(kRangeErrorCaption),
                              PromptIcon::Error);
        ReadAllNotches();
        return;
    }
    const std::uint16_t value = *word;
    PostFieldCommand(
        this,
        [row, value, action](LinkPort*& port) {
            return WriteNotchWord(theApp(), port, row, value, action);
        },
        [this, row](const TuningWrite& w) { ReportNotchWrite(row, w); });
}

void SpectrumPage::ApplyNotches(const std::vector<NotchProposal>& proposals) {
    if (!Connected()) {
        ThePrompter().Message(QString::fromStdU16String(theApp().cfg.GetShowScreenText(68)),
                              QStringLiteral("通讯异常"), PromptIcon::Error);
        return;
    }
    struct Step {
        int row = 0;
        QString text;
        std::uint16_t value = 0;
        TuningWrite outcome;
    };
    std::vector<Step> steps;
    for (const NotchProposal& n : proposals) {
        const int firstRow = (n.notch == 2) ? 3 : 0;
        const auto words = n.Words();
        for (const int i : {1, 2, 0}) {
            Step step;
            step.row = firstRow + i;
            step.text = QString::number(words[static_cast<std::size_t>(i)]);
            step.value = NotchWord(step.text.toStdU16String());
            steps.push_back(step);
        }
    }
    // The writes go as one command, each as if the user had entered it; the
    // first that fails ends it, and its own message says what failed.
    PostPageCommand(
        this,
        [steps](LinkPort*& port) mutable {
            std::vector<Step> done;
            for (Step& step : steps) {
                step.outcome = WriteNotchWord(theApp(), port, step.row, step.value,
                                              "spectrum page assistant apply");
                done.push_back(step);
                if (!step.outcome.written || !step.outcome.read) {
                    break;
                }
            }
            return done;
        },
        [this, all = steps.size()](const std::vector<Step>& done) {
            for (const Step& step : done) {
                QLineEdit* edit = notch_[static_cast<std::size_t>(step.row)];
                edit->setText(step.text);
                focusInTexts_.Rebase(edit);
                if (!ReportNotchWrite(step.row, step.outcome)) {
                    return;
                }
            }
            if (done.size() == all) {
                RequestSpectrum();
            }
        });
}

void SpectrumPage::ReadAllNotches() {
    readTimer_.stop();
    if (!Connected()) {
        return;
    }
    struct Notches {
        bool ok[kNotchCount] = {};
        std::uint16_t value[kNotchCount] = {};
    };
    PostLinkJob(
        this, LinkOwner::Priority::User,
        [](LinkPort*& port) {
            Notches n;
            for (int row = 0; row < kNotchCount; ++row) {
                n.ok[row] = ReadRegisters(port, kNotchRegisterFirst + row, 1, &n.value[row]) == 1;
            }
            return n;
        },
        [this](const Notches& n) {
            QString collected;
            for (int row = 0; row < kNotchCount; ++row) {
                if (n.ok[row]) {
                    QLineEdit* edit = notch_[static_cast<std::size_t>(row)];
                    focusInTexts_.ShowOrHold(edit, [this, edit, v = n.value[row]] {
                        edit->setText(QString::number(v));
                        focusInTexts_.Rebase(edit);
                    });
                } else {
                    collected += QString::fromUtf16(kNotchTexts[row].collectedReadFailed);
                }
            }
            // The last read decides, as when each was read on its own.
            theApp().commError = n.ok[kNotchCount - 1] ? 0 : 1;
            if (!collected.isEmpty() && !left_) {
                ThePrompter().Message(collected, kLinkCaption, PromptIcon::Error);
            }
        });
}

void SpectrumPage::ShowSpectrum(const std::optional<std::vector<double>>& values) {
    graph_->ClearPoints();
    if (values) {
        for (const double v : *values) {
            graph_->PushPoint(v);
        }
        graph_->AutoScale();
    }
    graph_->update();
    const CReadCfgFile& cfg = theApp().cfg;
    assistant_->Measured(values, {NotchLimitsFromConfig(cfg, 1), NotchLimitsFromConfig(cfg, 2)});
    emit spectrumShown(values.has_value());
}

void SpectrumPage::Nap(int ms) {
    std::unique_lock lock(napMutex_);
    napWake_.wait_for(lock, std::chrono::milliseconds(ms));
}

void SpectrumPage::Wake() {
    { std::lock_guard lock(napMutex_); }
    napWake_.notify_all();
}

void SpectrumPage::WorkerLoop() {
    while (!threadExit_) {
        if (theApp().connected == 0 || !pageActive_) {
            Nap(kIdleNapMs);
        } else if (spectrumRequested_) {
            FetchSpectrum();
        } else {
            CheckLink();
        }
    }
}

void SpectrumPage::FetchSpectrum() {
    CKelvaraApp& app = theApp();
    std::vector<std::uint16_t> words(kSpectrumWords);
    bool skipped = false;
    const int n = app.Link().Call(&worker_, LinkOwner::Priority::Background, [&](LinkPort*& port) {
        // Checked again in the job: LeavePage may have run meanwhile.
        if (!pageActive_ || !spectrumRequested_ || app.connected == 0) {
            skipped = true;
            return -1;
        }
        SetLinkTimeouts(port, 500, 500);
        const int got = ReadSpectrumBlock(port, words.data(), kSpectrumWords);
        SetLinkTimeouts(port, 100, 500);
        return got;
    });
    if (skipped) {
        return;
    }
    std::optional<std::vector<double>> values = DecodeSpectrum(words.data(), n);
    app.commError = values ? 0 : 1;
    // Cleared before the result is posted: a click made once the result shows
    // is a new request and must not be lost.
    spectrumRequested_ = false;
    // Painting happens on the GUI thread; the finished line crosses in one move.
    QMetaObject::invokeMethod(
        this, [this, v = std::move(values)] { ShowSpectrum(v); }, Qt::QueuedConnection);
}

void SpectrumPage::CheckLink() {
    CKelvaraApp& app = theApp();
    for (int attempt = 0; attempt < kLinkCheckAttempts; ++attempt) {
        if (attempt > 0) {
            CountRetry();
        }
        bool skipped = false;
        const bool ok =
            app.Link().Call(&worker_, LinkOwner::Priority::Background, [&](LinkPort*& port) {
                if (!pageActive_ || app.connected == 0 || spectrumRequested_) {
                    skipped = true;
                    return false;
                }
                std::uint16_t word = 0;
                return ReadRegisters(port, 0, 1, &word) == 1;
            });
        if (skipped) {
            return;
        }
        if (ok) {
            app.commError = 0;
            return;
        }
        Nap(kLinkCheckPauseMs);
        if (threadExit_) {
            return;
        }
    }
    app.commError = 1;
}

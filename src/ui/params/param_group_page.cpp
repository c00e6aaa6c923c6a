#include "ui/params/param_group_page.h"

#include <QResizeEvent>
#include <algorithm>
#include <optional>
#include <set>
#include <span>

#include "base/text_util.h"
#include "drive/app/change_journal.h"
#include "drive/app/kelvara_app.h"
#include "drive/params/param_feedback.h"
#include "drive/params/param_rules.h"
#include "drive/params/param_write.h"
#include "link/modbus_link.h"
#include "ui/params/param_marks.h"
#include "ui/params/parameter_grid.h"
#include "ui/params/unstored_now.h"
#include "ui/widgets/link_jobs.h"
#include "ui/widgets/prompter.h"
#include "ui/widgets/qt_text.h"

namespace {

constexpr int kGridId = 1201;
constexpr int kColumns = 4;
// Columns count from 0: 0 and 1 hold the parameter's number and name, and only these two value
// columns can be edited.
constexpr int kDriveColumn = 2;
constexpr int kFileColumn = 3;
constexpr int kHeaderText = 75;        // texts 75..78 head the four columns
constexpr int kNotConnectedText = 14;  // shown instead of drive values
constexpr int kNoLinkText = 68;
const QColor kReadOnlyColor(192, 192, 192);
const QColor kDecadeColor(164, 218, 183);

}  // namespace

// A group outside the range is clamped, so -1 becomes 0 and offsets built from group_ start inside
// an existing group.
ParameterGroupPage::ParameterGroupPage(int group, QWidget* parent)
    : PageBase(parent), group_(std::clamp(group, 0, kParameterGroups - 1)) {
    SetDesignSize(350, 244);
    SetFullScreenStart(false);
    grid_ = new ParameterGrid(this);
    AddControl(grid_, kGridId, 7, 8, 340, 234);
    grid_->SetEditEndedHandler(
        [this](int row, int column, QString& text) { OnEditEnded(row, column, text); });
    connect(grid_, &ParameterGrid::focusCellChanged, this, &ParameterGroupPage::focusCellChanged);
    timer_.setInterval(kRefreshMs);
    connect(&timer_, &QTimer::timeout, this, &ParameterGroupPage::OnRefreshTimer);

    // Needs grid_ in place. fileLoaded_ is still false here, so the file column starts blank.
    LayoutGroupGrid();
    const auto rows = static_cast<std::size_t>(RowCount());
    fileValues_.assign(rows, 0);
    // Starting from zeros, the first poll that brings a nonzero word redraws the grid.
    shownValues_.assign(rows, 0);
}

// The upper limit keeps stride * group_ + row inside this group's own block of addresses; a larger
// count would run into the next group.
int ParameterGroupPage::RowCount() const {
    return std::clamp(theApp().paramCount[static_cast<std::size_t>(group_)], 0,
                      kParameterGroupStride);
}

// The cast passes on the 16 bits unchanged, and the row decides how they read: 0xFFFF is 65535 on
// an unsigned row and -1 on a signed one.
int ParameterGroupPage::ValueOfWord(int row, std::int16_t word) const {
    return ParameterValue(theApp().cfg, group_, row, static_cast<std::uint16_t>(word));
}

QString ParameterGroupPage::DriveValueText(int row) const {
    const CKelvaraApp& app = theApp();
    return QString::number(ValueOfWord(
        row, app.paramImage[static_cast<std::size_t>(kParameterGroupStride * group_ + row)]));
}

QString ParameterGroupPage::FileValueText(int row) const {
    // Without a file there is no value to show: a column of zeros would read
    // as a file that sets everything to 0.
    return fileLoaded_ && static_cast<std::size_t>(row) < fileValues_.size()
               ? QString::number(ValueOfWord(row, fileValues_[static_cast<std::size_t>(row)]))
               : QString();
}

void ParameterGroupPage::LayoutGroupGrid() {
    grid_->SetEditable(true);
    grid_->SetGridShape(RowCount() + 1, kColumns, 1);
    // An equal share per column less 5 pixels, and never under 10: a grid 340 wide gives 340 / 4 -
    // 5 = 80.
    const int width = std::max(grid_->width() / kColumns - 5, 10);
    for (int c = 0; c < kColumns; ++c) {
        grid_->setColumnWidth(c, width);
    }
    // Must be set before the call below, which returns at once while it is false.
    laidOut_ = true;
    RefreshGroupGrid();
}

void ParameterGroupPage::RefreshGroupGrid() {
    if (!laidOut_) {
        return;
    }
    const CKelvaraApp& app = theApp();
    const CReadCfgFile& cfg = app.cfg;
    const bool connected = app.connected != 0;
    const int rows = RowCount();
    // The list and both counts start over on each refresh, so they describe only what this pass
    // finds.
    outOfRangeList_.clear();
    const std::set<int> unstored = UnstoredParametersNow();
    differingRows_ = 0;
    unstoredRows_ = 0;
    // Painting is held back while the cells change. It is switched on again near the end, so no
    // return may come in between.
    grid_->setUpdatesEnabled(false);
    for (int c = 0; c < kColumns; ++c) {
        grid_->SetCellText(0, c, ToQString(cfg.GetShowScreenText(kHeaderText + c)));
    }
    for (int i = 0; i < rows; ++i) {
        const int r = i + 1;
        const ParameterRowKind kind = GetParameterRowKind(cfg, group_, i);
        const QColor background = kind == ParameterRowKind::ReadOnly ? kReadOnlyColor
                                  : kind == ParameterRowKind::Decade ? kDecadeColor
                                                                     : QColor();
        for (int c = 0; c < kColumns; ++c) {
            grid_->SetCellBackground(r, c, background);
            const bool valueColumn = c == kDriveColumn || c == kFileColumn;
            // A cell can be edited only in a value column, on a writable row and while connected.
            // This holds for the file column too, although its edits are not sent.
            grid_->SetCellReadOnly(
                r, c, kind == ParameterRowKind::ReadOnly || !valueColumn || !connected);
        }
        grid_->SetCellText(r, 0, ToQString(cfg.GetParameterField(group_, i, kParamNumber)));
        grid_->SetCellText(r, 1, ToQString(cfg.GetParameterField(group_, i, kParamName)));
        if (connected) {
            grid_->SetCellText(r, kDriveColumn, DriveValueText(i));
        } else {
            grid_->SetCellText(r, kDriveColumn,
                               ToQString(cfg.GetShowScreenText(kNotConnectedText)));
        }
        grid_->SetCellText(r, kFileColumn, FileValueText(i));
        if (connected) {
            const auto at = static_cast<std::size_t>(kParameterGroupStride * group_ + i);
            // The mark is set after the row's own background and replaces it in this one cell. The
            // unstored set is keyed by the full address, not by the row in the group.
            if (unstored.count(static_cast<int>(at)) != 0) {
                grid_->SetCellBackground(r, kDriveColumn, kUnstoredColor);
                ++unstoredRows_;
            }
            // Only against a value the drive gave: an unread row differs from nothing.
            if (fileLoaded_ && static_cast<std::size_t>(i) < fileValues_.size() &&
                app.paramImage.FromDrive(at) &&
                fileValues_[static_cast<std::size_t>(i)] != app.paramImage[at]) {
                grid_->SetCellBackground(r, kFileColumn, kDiffersColor);
                ++differingRows_;
            }
        }
    }
    // subspan starts at the group's first word, so entry i belongs to parameter i. Without a
    // connection the list stays empty, as cleared above.
    if (connected) {
        const auto words = app.paramImage.Words();
        outOfRangeList_ = GroupOutOfRangeList(
            cfg, group_, rows,
            std::span(words).subspan(static_cast<std::size_t>(kParameterGroupStride * group_)));
    }
    // Every refresh leaves the data rows unselected, as the grid kit does.
    grid_->clearSelection();
    grid_->setUpdatesEnabled(true);
    grid_->viewport()->update();
    // Emitted last, so that listeners read finished counts and a finished out-of-range list.
    emit marksChanged();
}

void ParameterGroupPage::OnEditEnded(int row, int column, QString& text) {
    if (row < 1 || row > RowCount()) {
        return;
    }
    CKelvaraApp& app = theApp();
    const int i = row - 1;
    const int address = kParameterGroupStride * group_ + i;
    // The whole typed number is judged: cut to 16 bits first, 65636 would pass
    // a 0..100 row as 100. Anything refused goes back to what the column
    // held, the drive's value or the file's.
    std::uint16_t word = 0;
    const RangeVerdict verdict =
        CheckCellText(text.toStdU16String(), GetParameterLimits(app.cfg, group_, i), word);
    if (verdict != RangeVerdict::InRange) {
        text = column == kFileColumn ? FileValueText(i) : DriveValueText(i);
        const char16_t* message = verdict == RangeVerdict::BelowMinimum   ? kBelowMinimumText
                                  : verdict == RangeVerdict::AboveMaximum ? kAboveMaximumText
                                                                          : kNotANumberText;
        ThePrompter().Message(ToQString(message), ToQString(kRangeErrorCaption), PromptIcon::Error);
        return;
    }
    const auto v = static_cast<std::int16_t>(word);
    if (column == kDriveColumn) {
        if (app.connected == 0) {
            // The link went away after the last refresh: nothing may be sent.
            text = ToQString(app.cfg.GetShowScreenText(kNotConnectedText));
            ThePrompter().Message(ToQString(app.cfg.GetShowScreenText(kNoLinkText)),
                                  QStringLiteral("通讯异常"), PromptIcon::Error);
            return;
        }
        // Shown until the drive's answer: then the cell holds what the drive
        // holds, which may differ from what was typed.
        text = QString::number(ValueOfWord(i, v));
        PostLinkJob(
            this, LinkOwner::Priority::User,
            [&app, address, word, group = group_](LinkPort*& port) {
                const JournalActionScope action(
                    app, "parameter page P" + std::to_string(group) + " cell");
                const JournalEntry entry = JournalEntryFor(app, address, word, port);
                CellWrite w;
                int code = 0;
                if (WriteRegisterEx(port, address, word, code) <= 0) {
                    w.cause = LastFailureCause(code);
                    AppendJournal(app, entry, false);
                    return w;
                }
                w.written = true;
                std::u16string discarded;
                w.readBack = app.ReadParameterGroup(group, discarded);
                AppendJournal(app, entry, true,
                              w.readBack ? std::optional<int>(
                                               app.paramImage[static_cast<std::size_t>(address)])
                                         : std::nullopt);
                return w;
            },
            [this, address, i, v](const CellWrite& w) { FinishCellWrite(w, address, i, v); });
    } else if (column == kFileColumn) {
        if (fileLoaded_ && static_cast<std::size_t>(i) < fileValues_.size()) {
            fileValues_[static_cast<std::size_t>(i)] = v;
            text = FileValueText(i);
        } else {
            text = QString();
        }
    }
}

void ParameterGroupPage::FinishCellWrite(const CellWrite& w, int address, int row,
                                         std::int16_t typed) {
    CKelvaraApp& app = theApp();
    if (!w.written) {
        ThePrompter().Message(ToQString(WriteFailureText(address, w.cause)),
                              QStringLiteral("写入数据失败"), PromptIcon::Error);
        app.commError = 1;
        return;
    }
    RefreshGroupGrid();
    app.commError = 0;
    const std::int16_t held = app.paramImage[static_cast<std::size_t>(address)];
    emit cellWriteReported(QString::fromStdU16String(CellWriteReport(
        app.cfg, group_, row, typed, w.readBack ? std::optional(held) : std::nullopt)));
    if (w.readBack && held != typed) {
        // Acknowledged but not taken as sent: the drive clamped or ignored it.
        ThePrompter().Message(QStringLiteral("以下参数读回的值与写入的不同:\n") +
                                  QString::fromStdU16String(
                                      ReadBackMismatchText(app.cfg, {{group_, row}, typed, held})),
                              QStringLiteral("读回校验"), PromptIcon::Warning);
    }
}

void ParameterGroupPage::OnRefreshTimer() {
    CKelvaraApp& app = theApp();
    // A poll: queued once at most, so a slow line slows the refresh only.
    PostLinkJob(
        this, LinkOwner::Priority::Background,
        [&app, group = group_](LinkPort*&) {
            std::u16string discarded;
            // The handler below ignores this result: it compares the image itself and does nothing
            // if no word changed.
            return app.ReadParameterGroup(group, discarded);
        },
        [this](bool) { ShowRefreshedValues(); }, "refresh");
}

void ParameterGroupPage::ShowRefreshedValues() {
    if (!timer_.isActive()) {
        return;  // the page was left while the read was on the line
    }
    const CKelvaraApp& app = theApp();
    const int base = kParameterGroupStride * group_;
    for (std::size_t k = 0; k < shownValues_.size(); ++k) {
        const std::int16_t now = app.paramImage[static_cast<std::size_t>(base) + k];
        if (shownValues_[k] != now) {
            shownValues_[k] = now;
            // One changed word is enough, as the refresh fills every row again.
            RefreshGroupGrid();
            break;
        }
    }
}

void ParameterGroupPage::StartRefreshTimer() {
    // Starting a running QTimer begins its interval anew, so repeated calls less than 2 seconds
    // apart would keep it from ever firing.
    if (!timer_.isActive()) {
        timer_.start();
    }
}

void ParameterGroupPage::StopRefreshTimer() {
    timer_.stop();
}

void ParameterGroupPage::SetFileValues(std::vector<std::int16_t> values) {
    // Fits the list to the group's rows: extra values are dropped and missing ones become 0, so 3
    // values for 5 rows end in two zeros. An empty list still counts as a loaded file. Nothing is
    // redrawn here; the values show at the next RefreshGroupGrid.
    values.resize(static_cast<std::size_t>(RowCount()), 0);
    fileValues_ = std::move(values);
    fileLoaded_ = true;
}

void ParameterGroupPage::resizeEvent(QResizeEvent* event) {
    PageBase::resizeEvent(event);
    // A resize may arrive before the constructor has made grid_; laidOut_ is true only after that.
    // The column widths come from the grid's width, so they are worked out again after the base
    // class has handled the event.
    if (laidOut_) {
        LayoutGroupGrid();
    }
}

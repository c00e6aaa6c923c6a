#include "ui/status/status_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <algorithm>

#include "drive/app/change_journal.h"
#include "drive/app/kelvara_app.h"
#include "drive/params/param_rules.h"
#include "drive/status/status_poll.h"
#include "ui/widgets/closed_list_wheel.h"
#include "ui/widgets/elided_combo_box.h"
#include "ui/widgets/link_jobs.h"
#include "ui/widgets/prompter.h"
#include "ui/widgets/qt_text.h"

namespace {

// Control ids of the page.
constexpr int kGridGroup = 1108;
constexpr int kGrid = 1109;
constexpr int kAlarmGroup = 1488;
constexpr int kAlarmEdit = 1110;
constexpr int kIoGroup = 1112;
constexpr int kInputGroup = 1113;
constexpr int kOutputGroup = 1134;
constexpr int kFirstInputBox = 1114;
constexpr int kFirstOutputBox = 1135;
constexpr int kFirstInputList = 1467;
constexpr int kFirstOutputList = 1476;
constexpr int kFirstInputNumber = 1489;
constexpr int kFirstOutputNumber = 1498;

// The header row wraps its texts; value rows stay on one line with an ellipsis.
class StateGridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.row() == 0) {
            option->features |= QStyleOptionViewItem::WrapText;
        } else {
            option->features &= ~QStyleOptionViewItem::WrapText;
        }
    }
};

}  // namespace

StatusPage::StatusPage(QWidget* parent) : PageBase(parent) {
    SetDesignSize(424, 292);
    SetFullScreenStart(false);
    CreateControls();
    connect(&pollTimer_, &QTimer::timeout, this, &StatusPage::Poll);
    BuildGrid();
    SetUpIoLists();
    RefreshAlarmText();
}

StatusPage::~StatusPage() {
    LeavePage();
}

void StatusPage::CreateControls() {
    auto group = [this](int id, const QString& title, int x, int y, int w, int h) {
        auto* box = new QGroupBox(title, this);
        AddControl(box, id, x, y, w, h);
        box->lower();  // frames stay behind the controls they surround
    };
    auto label = [this](int id, const QString& text, int x, int y, int w, int h) {
        auto* l = new QLabel(text, this);
        l->setAlignment(Qt::AlignCenter);
        AddControl(l, id, x, y, w, h);
    };

    group(kGridGroup, QStringLiteral("系统状态"), 5, 3, 262, 145);
    grid_ = new QTableWidget(this);
    grid_->setItemDelegate(new StateGridDelegate(grid_));
    grid_->horizontalHeader()->hide();
    grid_->verticalHeader()->hide();
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionMode(QAbstractItemView::NoSelection);
    grid_->setWordWrap(false);
    grid_->setTextElideMode(Qt::ElideRight);
    // The three columns fill the grid's width less a few pixels, so with the
    // vertical scroll bar they overhang by a sliver; a scroll bar for that
    // sliver would only take a row's room.
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AddControl(grid_, kGrid, 10, 13, 252, 131);

    group(kAlarmGroup, QStringLiteral("报警信息"), 272, 3, 147, 145);
    alarmEdit_ = new QPlainTextEdit(this);
    alarmEdit_->setReadOnly(true);
    AddControl(alarmEdit_, kAlarmEdit, 277, 13, 137, 131);

    group(kIoGroup, QStringLiteral("IO状态"), 5, 150, 414, 138);
    group(kInputGroup, QStringLiteral("输入"), 10, 159, 404, 62);
    group(kOutputGroup, QStringLiteral("输出"), 10, 223, 404, 62);

    // Inputs and outputs share the column grid so their numbers line up.
    constexpr int kColumnX = 52;
    constexpr int kColumnStep = 40;
    for (int side = 0; side < 2; ++side) {
        const bool in = side == 0;
        const int top = in ? 167 : 231;
        label(in ? 1482 : 1484, QStringLiteral("输入状态"), 14, top + 11, 36, 12);
        label(in ? 1483 : 1485, QStringLiteral("功能配置"), 14, top + 31, 36, 12);
        if (!in) {
            // The third pair of row labels closes the output rows on the right,
            // where the three columns that outputs lack leave room.
            label(1486, QStringLiteral("输入状态"), kColumnX + 6 * kColumnStep + 4, top + 11, 36,
                  12);
            label(1487, QStringLiteral("功能配置"), kColumnX + 6 * kColumnStep + 4, top + 31, 36,
                  12);
        }
        const int count = in ? 9 : 6;
        for (int k = 0; k < count; ++k) {
            const int x = kColumnX + k * kColumnStep;
            label((in ? kFirstInputNumber : kFirstOutputNumber) + k, QString::number(k + 1), x, top,
                  38, 10);
            auto* box = new QCheckBox(this);
            // Display only: the drive decides the state, never a click.
            box->setAttribute(Qt::WA_TransparentForMouseEvents);
            box->setFocusPolicy(Qt::NoFocus);
            AddControl(box, (in ? kFirstInputBox : kFirstOutputBox) + k, x + 14, top + 11, 12, 12);
            // The closed field is narrow: its text is cut with "…" and whole
            // in the tooltip; the open list shows whole function names.
            auto* list = new ElidedComboBox(this);
            list->view()->setMinimumWidth(160);
            list->setToolTip(QStringLiteral("功能配置"));
            IgnoreWheelWhileClosed(list);
            AddControl(list, (in ? kFirstInputList : kFirstOutputList) + k, x, top + 30, 38, 14);
            const IoSide ioSide = in ? IoSide::Input : IoSide::Output;
            connect(list, &QComboBox::activated, this,
                    [this, ioSide, k](int item) { OnFunctionChosen(ioSide, k, item); });
            if (in) {
                inputBoxes_[static_cast<std::size_t>(k)] = box;
                inputLists_[static_cast<std::size_t>(k)] = list;
            } else {
                outputBoxes_[static_cast<std::size_t>(k)] = box;
                outputLists_[static_cast<std::size_t>(k)] = list;
            }
        }
    }
    Relayout();
}

QCheckBox* StatusPage::Box(IoSide side, int k) const {
    const auto i = static_cast<std::size_t>(k);
    return side == IoSide::Input ? inputBoxes_.at(i) : outputBoxes_.at(i);
}

QComboBox* StatusPage::List(IoSide side, int k) const {
    const auto i = static_cast<std::size_t>(k);
    return side == IoSide::Input ? inputLists_.at(i) : outputLists_.at(i);
}

void StatusPage::resizeEvent(QResizeEvent* event) {
    PageBase::resizeEvent(event);
    if (gridBuilt_) {
        BuildGrid();
    }
}

void StatusPage::BuildGrid() {
    const CReadCfgFile& cfg = theApp().cfg;
    const int rows = static_cast<int>(cfg.servoStates.size()) + 1;
    grid_->setRowCount(rows);
    grid_->setColumnCount(3);
    const int width = grid_->width() / 3 - 2;
    for (int c = 0; c < 3; ++c) {
        grid_->setColumnWidth(c, width);
    }
    FillGrid();
    gridBuilt_ = true;
}

void StatusPage::FillGrid() {
    const CKelvaraApp& app = theApp();
    const CReadCfgFile& cfg = app.cfg;
    const bool connected = Live();
    auto set = [this](int row, int column, const QString& text) {
        QTableWidgetItem* item = grid_->item(row, column);
        if (item == nullptr) {
            item = new QTableWidgetItem;
            // Every row is fixed: read-only and drawn like a header cell.
            item->setFlags(Qt::ItemIsEnabled);
            item->setTextAlignment(Qt::AlignCenter);
            item->setBackground(grid_->palette().button());
            grid_->setItem(row, column, item);
        }
        if (item->text() != text) {
            item->setText(text);
        }
    };
    for (int c = 0; c < 3; ++c) {
        set(0, c, ToQString(cfg.GetShowScreenText(11 + c)));
    }
    for (int r = 1; r < grid_->rowCount(); ++r) {
        set(r, 0, ToQString(cfg.GetServoStateField(r - 1, kStateName)));
        set(r, 1, ToQString(StateValueText(cfg, r - 1, connected, app.stateImage)));
        set(r, 2, ToQString(cfg.GetServoStateField(r - 1, kStateUnit)));
    }
}

void StatusPage::RefreshGridIfChanged() {
    if (CatchUpStateCopy(stateCopy_, theApp().stateImage)) {
        FillGrid();
    }
}

void StatusPage::RefreshAlarmText() {
    const CKelvaraApp& app = theApp();
    if (auto text = alarm_.Update(app.cfg, AlarmCode(app.stateImage))) {
        alarmEdit_->setPlainText(ToQString(*text));
    }
}

void StatusPage::SetUpIoLists() {
    const CReadCfgFile& cfg = theApp().cfg;
    for (const IoSide side : {IoSide::Input, IoSide::Output}) {
        const bool in = side == IoSide::Input;
        QStringList items;
        for (const auto& item : IoFunctionItems(cfg, side)) {
            items << ToQString(item);
        }
        const int shown = IoShownRows(cfg, side);
        for (int k = 0; k < shown; ++k) {
            Box(side, k)->setChecked(false);
            QComboBox* list = List(side, k);
            list->clear();
            list->addItems(items);
            list->setCurrentIndex(0);
        }
        (in ? inputStates_ : outputStates_)
            .assign(static_cast<std::size_t>(IoBitCount(cfg, side)), 0);
    }
}

void StatusPage::RefreshIoStates() {
    const CKelvaraApp& app = theApp();
    // The IO reads run whatever the state reads do: their own success counts.
    const bool connected = app.connected != 0 && ioLink_ == app.linkSerial;
    for (const IoSide side : {IoSide::Input, IoSide::Output}) {
        const bool in = side == IoSide::Input;
        std::vector<bool> states;
        if (connected) {
            states = IoCheckStates(app.cfg, side, in ? inputStates_ : outputStates_);
        }
        for (int k = 0; k < IoMaxRows(side); ++k) {
            const auto i = static_cast<std::size_t>(k);
            Box(side, k)->setChecked(i < states.size() && states[i]);
        }
    }
}

void StatusPage::EnterPage() {
    if (!pollTimerRunning_) {
        pollTimer_.start(kPollIntervalMs);
        pollTimerRunning_ = true;
    }
    if (theApp().connected != 0) {
        AssignIoFunctions(true);
    }
    grid_->setFocus();
}

void StatusPage::LeavePage() {
    if (pollTimerRunning_) {
        pollTimer_.stop();
        pollTimerRunning_ = false;
    }
    theApp().Link().CancelBackground(this);
    ++visit_;
}

void StatusPage::Poll() {
    CKelvaraApp& app = theApp();
    if (app.connected == 0) {
        if (gridBuilt_) {
            RefreshGridIfChanged();
            RefreshAlarmText();
            RefreshIoStates();
        }
        return;
    }
    // The reads run on the link thread on copies; the timer keeps ticking, and
    // a poll still queued is not queued again, so a slow line slows the
    // refresh to what it allows, never the window.
    PollReply reply;
    reply.link = app.linkSerial;
    reply.visit = visit_;
    reply.image = app.stateImage;
    reply.inputs = inputStates_;
    reply.outputs = outputStates_;
    PostLinkJob(
        this, LinkOwner::Priority::Background,
        [reply](LinkPort*& port) mutable {
            reply.stateOk = ReadStateBlocks(port, reply.image).ok;
            reply.io = ReadIoBits(port, reply.inputs, reply.outputs);
            return reply;
        },
        [this](PollReply done) { ShowPoll(done); }, "status poll");
}

void StatusPage::ShowPoll(const PollReply& reply) {
    CKelvaraApp& app = theApp();
    if (reply.visit != visit_ || app.connected == 0 || reply.link != app.linkSerial) {
        return;  // the page was left or the link changed while the poll ran
    }
    ++pollsShown_;
    if (reply.stateOk) {
        app.stateImage = reply.image;
        if (Live()) {
            RefreshGridIfChanged();
            RefreshAlarmText();
        } else {
            liveLink_ = app.linkSerial;
            stateCopy_ = app.stateImage;
            FillGrid();
            alarm_ = AlarmTextTracker();
            RefreshAlarmText();
        }
        app.commError = 0;
        emit AlarmRead(AlarmCode(app.stateImage));
    } else {
        app.commError = 1;  // polling never shows a message
        if (!Live()) {
            ShowNothingLive();
        }
    }
    if (reply.io.inputs) {
        inputStates_ = reply.inputs;
    }
    if (reply.io.outputs) {
        outputStates_ = reply.outputs;
    }
    if (reply.io.ok()) {
        ioLink_ = app.linkSerial;
        RefreshIoStates();
    }
    // The functions could not be read when the page was shown.
    if (Live() && assignedLink_ != app.linkSerial) {
        AssignIoFunctions(false);
    }
}

bool StatusPage::Live() const {
    const CKelvaraApp& app = theApp();
    return app.connected != 0 && liveLink_ == app.linkSerial;
}

void StatusPage::ShowNothingLive() {
    FillGrid();
    alarmEdit_->clear();
    alarm_ = AlarmTextTracker();
    RefreshIoStates();
    if (assignedLink_ != theApp().linkSerial) {
        ClearFunctionLists();
    }
}

void StatusPage::ClearFunctionLists() {
    for (const IoSide side : {IoSide::Input, IoSide::Output}) {
        for (int k = 0; k < IoMaxRows(side); ++k) {
            List(side, k)->setCurrentIndex(-1);
        }
    }
}

void StatusPage::AssignIoFunctions(bool shown) {
    // The lists change when P4's answer comes, and only if the page is still
    // the one shown then.
    PostLinkJob(
        this, LinkOwner::Priority::User,
        [](LinkPort*& port) {
            CKelvaraApp& app = theApp();
            FunctionsRead read;
            std::u16string ignored;
            read.p4 = app.ReadParameterGroup(4, ignored);
            // A function kept outside P4's rows is read by itself, so it can
            // be shown and changed like the others.
            const int p4First = kParameterGroupStride * 4;
            const int p4End = p4First + app.paramCount[4];
            for (const IoSide side : {IoSide::Input, IoSide::Output}) {
                for (int k = 0; k < IoMaxRows(side); ++k) {
                    const int address = IoAllocationAddress(app.cfg, side, k);
                    if (address < 0 || address >= kParamImageSize ||
                        (address >= p4First && address < p4End)) {
                        continue;
                    }
                    std::uint16_t word = 0;
                    int code = 0;
                    for (int attempt = 0; attempt < kStatusAttempts; ++attempt) {
                        if (ReadRegistersEx(port, address, 1, &word, code) == 1) {
                            app.paramImage.Set(static_cast<std::size_t>(address),
                                               static_cast<std::int16_t>(word));
                            read.ownRead.push_back(address);
                            break;
                        }
                    }
                }
            }
            return read;
        },
        [this, visit = visit_, shown](const FunctionsRead& read) {
            if (visit == visit_) {
                ShowIoFunctions(read, shown);
            }
        });
}

void StatusPage::ShowIoFunctions(const FunctionsRead& read, bool shown) {
    CKelvaraApp& app = theApp();
    const bool p4Read = read.p4;
    // Only words just read are the drive's: after a failed read the image
    // holds older words (or none) that the list must not show as the drive's
    // function. Such a list stays empty and closed until the next read works.
    const int p4First = kParameterGroupStride * 4;
    const int p4End = p4First + app.paramCount[4];
    for (const IoSide side : {IoSide::Input, IoSide::Output}) {
        for (int k = 0; k < IoMaxRows(side); ++k) {
            QComboBox* list = List(side, k);
            list->setEnabled(p4Read);
            if (!p4Read) {
                list->setCurrentIndex(-1);
            }
        }
    }
    if (p4Read) {
        assignedLink_ = app.linkSerial;
    }
    const IoAssignment assignment = ::AssignIoFunctions(app.cfg, app.paramImage.Words());
    for (const IoSelection& s : assignment.selections) {
        QComboBox* list = List(s.side, s.row);
        const int address = IoAllocationAddress(app.cfg, s.side, s.row);
        const bool inP4 = address >= p4First && address < p4End;
        const bool ownRead =
            std::find(read.ownRead.begin(), read.ownRead.end(), address) != read.ownRead.end();
        if (ownRead) {
            list->setEnabled(true);
        }
        if (!(inP4 ? p4Read : ownRead)) {
            list->setCurrentIndex(-1);
            list->setEnabled(false);
            continue;
        }
        // A row with an allocation but without a check row has an empty list.
        if (s.item < list->count()) {
            list->setCurrentIndex(s.item);
        }
    }
    // Said once per showing of the page; a poll retrying the read says nothing.
    if (!assignment.error.empty() && shown && errorSaidVisit_ != visit_) {
        errorSaidVisit_ = visit_;
        ThePrompter().Message(ToQString(assignment.error), QStringLiteral("Error"),
                              PromptIcon::Error);
    }
}

void StatusPage::OnFunctionChosen(IoSide side, int row, int item) {
    if (item <= 0) {
        return;  // 通用输入 / 通用输出 is only the initial choice
    }
    std::vector<int> selections;
    for (int k = 0; k < IoMaxRows(side); ++k) {
        selections.push_back(List(side, k)->currentIndex());
    }
    QComboBox* list = List(side, row);
    const std::u16string duplicate = IoDuplicateMessage(side, row, item, selections);
    if (!duplicate.empty()) {
        list->setCurrentIndex(0);
        ThePrompter().Message(ToQString(duplicate), QStringLiteral("Error"), PromptIcon::Error);
        return;
    }
    CKelvaraApp& app = theApp();
    if (app.connected == 0) {
        return;
    }
    const int address = IoAllocationAddress(app.cfg, side, row);
    if (address < 0 || address >= kParamImageSize) {
        return;
    }
    PostLinkJob(
        this, LinkOwner::Priority::User,
        [&app, address, item](LinkPort*& port) {
            const JournalActionScope action(app, "status page IO function");
            const JournalEntry entry = JournalEntryFor(app, address, item - 1, port);
            int code = 0;
            const bool accepted = WriteIoFunction(port, address, item - 1, code);
            const FailureCause cause = LastFailureCause(code);
            AppendJournal(app, entry, accepted);
            return std::make_pair(accepted, cause);
        },
        [&app, side, address](const std::pair<bool, FailureCause>& written) {
            if (written.first) {
                app.commError = 0;
                return;
            }
            app.commError = 1;
            ThePrompter().Message(ToQString(IoWriteFailureMessage(side, address, written.second)),
                                  QStringLiteral("Error"), PromptIcon::Error);
        });
}

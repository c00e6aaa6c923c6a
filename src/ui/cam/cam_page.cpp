/*
 * Builds the ECAM page and ties together its fields, point table, curve graph and link jobs.
 * `points_` backs the table, and DrawCurve turns it into `spline_`, which feeds the graph, the
 * cursor readouts and the write to the drive. A table edit reaches `points_` at once but the
 * spline only on the next draw. `curveDrawn_` tells whether a curve has been drawn, and BuildTable
 * clears it. Reading and writing run as link jobs whose replies come back to the page with a
 * message and, for a read, the block's content.
 */
#include "ui/cam/cam_page.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <charconv>

#include "base/text_util.h"
#include "drive/app/change_journal.h"
#include "drive/app/kelvara_app.h"
#include "drive/cam/cam_texts.h"
#include "drive/cam/cam_transfer.h"
#include "graph/cam_curve_graph.h"
#include "graph/graph_paint_util.h"
#include "ui/params/parameter_grid.h"
#include "ui/waveform/waveform_color_button.h"
#include "ui/widgets/link_jobs.h"
#include "ui/widgets/prompter.h"
#include "ui/widgets/qt_text.h"

namespace {

// Ids handed to AddControl. Two of them are looked up again later: EnterPage finds the draw button
// by its id, and SetUpGraph finds the graph's placeholder.
constexpr int kBuildButton = 1401;
constexpr int kDrawButton = 1402;
constexpr int kReadButton = 1438;
constexpr int kWriteButton = 1421;
constexpr int kGridId = 1460;
constexpr int kGraphId = 1406;

// The transposed table: a header row, angles, positions and two spare rows.
constexpr int kGridRows = 5;
// Row 0 carries the point indexes. These two rows show the x and y of `points_`, and only the
// position row can be edited.
constexpr int kAngleRow = 1;
constexpr int kPositionRow = 2;
constexpr int kTitleColumnWidth = 80;
constexpr int kPointColumnWidth = 60;

const QColor kGraphBackground(255, 255, 224);

PromptIcon IconOf(const CamMessage& m) {
    return m.error ? PromptIcon::Error : PromptIcon::None;
}

void Tell(const CamMessage& m) {
    ThePrompter().Message(ToQString(m.text), ToQString(m.caption), IconOf(m));
}

// A plain decimal integer, nothing else around it.
bool ParseInt(const QString& text, int& value) {
    // from_chars stops at the first foreign character, so "12a" leaves a tail and is refused. A
    // leading plus, an empty text and a number beyond int fail as well, and `value` is written
    // only on success.
    const std::string s = text.trimmed().toStdString();
    int v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) {
        return false;
    }
    value = v;
    return true;
}

bool ParseNumber(const QLineEdit* edit, double& value) {
    return ParseCamNumber(edit->text().toStdU16String(), value);
}

// Numbers as an engineer typed them: 100000, not 1e+05 or 100000.000000.
QString NumberText(double v) {
    // Fifteen significant digits with trailing zeros dropped; the exponent form appears only from
    // 1e15 upward or below 0.0001.
    return ToQString(FormatU16("%.15g", v));
}

}  // namespace

CamPage::CamPage(QWidget* parent) : PageBase(parent) {
    // The positions given to AddControl lie inside this area: the right-hand frames start at 145
    // and are 272 wide, so they end at 417 of 420.
    SetDesignSize(420, 273);
    startRegister_ = CamStartAddress(theApp().cfg);
    // The controls come before the graph, which needs its placeholder, and before ShowFields,
    // which writes into the edits.
    CreateControls();
    SetUpGraph();
    ShowFields();
    // setText emits textChanged only when the text really changes, so the speed and its unit are
    // worked out once here rather than left to the signals.
    UpdateMasterSpeed();
    UpdateSpeedUnit();
    points_ = InitialCamPoints(kCamDefaultAreas);
    RebuildGrid();
}

void CamPage::CreateControls() {
    // Frames first, so the controls inside them lie on top.
    AddControl(new QGroupBox(QStringLiteral("ECAM"), this), 1504, 2, 0, 140, 271);
    AddControl(new QGroupBox(QStringLiteral("表格参数"), this), 1405, 7, 9, 130, 87);
    AddControl(new QGroupBox(QStringLiteral("资讯"), this), 1407, 7, 99, 130, 168);
    AddControl(new QGroupBox(QStringLiteral("ECAM表格"), this), 1505, 145, 0, 272, 84);
    AddControl(new QGroupBox(QStringLiteral("曲线图"), this), 1506, 145, 86, 272, 185);
    CreateTableControls();
    CreateInfoControls();
    CreateCursorControls();

    grid_ = new ParameterGrid(this);
    AddControl(grid_, kGridId, 150, 11, 262, 69);
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 8);
    grid_->horizontalHeader()->setFixedHeight(grid_->fontMetrics().height() + 8);
    // The handler gets the cell's text by reference, which lets OnCellEdited replace what the user
    // typed with the value that was stored.
    grid_->SetEditEndedHandler(
        [this](int row, int column, QString& text) { OnCellEdited(row, column, text); });

    // An empty widget that only reserves the place; SetUpGraph attaches the real graph to it by
    // id.
    AddControl(new QWidget(this), kGraphId, 150, 97, 262, 170);
}

void CamPage::CreateTableControls() {
    auto* startLabel = new QLabel(QStringLiteral("凸轮参数开始位置"), this);
    AddControl(startLabel, 1422, 13, 22, 50, 11);
    startEdit_ = new QLineEdit(this);
    startEdit_->setEnabled(false);
    AddControl(startEdit_, 1426, 66, 20, 64, 12);

    AddControl(new QLabel(QStringLiteral("凸轮区域数目"), this), 1403, 13, 37, 50, 11);
    areaEdit_ = new QLineEdit(this);
    // Keeps out letters and signs but lets an empty field or a far too long number through, so
    // ReadFields still has to parse the text.
    areaEdit_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), areaEdit_));
    AddControl(areaEdit_, 1404, 66, 35, 64, 12);

    struct Button {
        const char* text;
        int id;
        int x;
        int y;
        void (CamPage::*handler)();
    };
    static constexpr Button kButtons[] = {
        {"建立表格", kBuildButton, 13, 53, &CamPage::BuildTable},
        {"画曲线图", kDrawButton, 73, 53, &CamPage::DrawCurve},
        {"读取凸轮参数", kReadButton, 13, 73, &CamPage::ReadCam},
        {"写入凸轮参数", kWriteButton, 73, 73, &CamPage::WriteCam},
    };
    for (const Button& b : kButtons) {
        auto* button = new QPushButton(QString::fromUtf8(b.text), this);
        AddControl(button, b.id, b.x, b.y, 57, 16);
        connect(button, &QPushButton::clicked, this, b.handler);
    }
}

void CamPage::CreateInfoControls() {
    auto label = [this](const char* text, int id, int x, int y, int width) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        AddControl(l, id, x, y, width, 11);
        return l;
    };
    auto edit = [this](int id, int y) {
        auto* e = new QLineEdit(this);
        AddControl(e, id, 64, y, 44, 12);
        return e;
    };
    constexpr int kUnitX = 110;
    constexpr int kUnitWidth = 26;

    label("单位:", 1408, 13, 112, 50);
    unitEdit_ = edit(1412, 111);
    // `speedUnit_` is made further down, so nothing may change this text before then; the first
    // text comes from ShowFields, after all controls exist.
    connect(unitEdit_, &QLineEdit::textChanged, this, &CamPage::UpdateSpeedUnit);

    label("从轴脉波数", 1409, 13, 126, 50);
    slaveEdit_ = edit(1413, 125);
    label("PUU", 1417, kUnitX, 126, kUnitWidth);

    label("主轴脉波数", 1410, 13, 140, 50);
    masterEdit_ = edit(1414, 139);
    label("pulse", 1418, kUnitX, 140, kUnitWidth);
    connect(masterEdit_, &QLineEdit::textChanged, this, &CamPage::UpdateMasterSpeed);

    label("主轴模拟数据", 1411, 13, 154, 50);
    rateEdit_ = edit(1415, 153);
    label("pulse/s", 1419, kUnitX, 154, kUnitWidth);
    connect(rateEdit_, &QLineEdit::textChanged, this, &CamPage::UpdateMasterSpeed);

    speedShown_ = new QCheckBox(this);
    AddControl(speedShown_, 1434, 50, 168, 13, 11);
    speedEdit_ = edit(1416, 167);
    // The speed is derived from the master pulses and the rate by UpdateMasterSpeed, so it cannot
    // be typed in.
    speedEdit_->setEnabled(false);
    speedUnit_ = label("mm/s", 1420, kUnitX, 168, kUnitWidth);
    // Checked before the signal is connected, so ShowMasterSpeed runs only on later toggles; the
    // field and its unit start out visible to match.
    speedShown_->setChecked(true);
    connect(speedShown_, &QCheckBox::toggled, this, &CamPage::ShowMasterSpeed);
}

void CamPage::CreateCursorControls() {
    auto* header =
        new QLabel(QStringLiteral("--------------------从轴资讯---------------------"), this);
    header->setAlignment(Qt::AlignCenter);
    AddControl(header, 1423, 9, 183, 126, 10);

    AddControl(new QLabel(QStringLiteral("X"), this), 1424, 13, 197, 10, 11);
    cursorAngle_ = new QLineEdit(this);
    cursorAngle_->setEnabled(false);
    AddControl(cursorAngle_, 1425, 25, 196, 70, 12);

    // Per curve: colour and visibility on one line, the readouts below.
    struct CurveRow {
        // The ids, texts and top edge of one curve's block. The position block ends at 211 + 13 +
        // 12 = 236, just above the speed block's start at 239, so there is little room to move
        // either.
        int colorId, checkId, valueId, valueUnitId, unitsId, unitsUnitId;
        const char* check;
        const char* valueUnit;
        const char* unitsUnit;
        int y;
    };
    static constexpr CurveRow kRows[2] = {
        {1440, 1431, 1427, 1430, 1428, 1436, "位置Y", "PUU,", "mm", 211},
        {1461, 1432, 1429, 1433, 1435, 1437, "速度V(Y')", "PUU/S,", "mm/s", 239},
    };
    for (int k = 0; k < 2; ++k) {
        const CurveRow& r = kRows[k];
        // The index picks the curve: row 0 is the position and row 1 the speed. Swapping the rows
        // of the table would join the texts and ids to the wrong members.
        const bool speed = k == 1;
        auto* color = new WaveColorButton(this);
        color->SetColor(speed ? speedColor_ : positionColor_);
        AddControl(color, r.colorId, 13, r.y + 1, 11, 10);
        connect(color, &QPushButton::clicked, this, [this, speed] { ChooseCurveColor(speed); });

        auto* check = new QCheckBox(QString::fromUtf8(r.check), this);
        // Must come before the connection: ShowCurve uses `graph_`, which does not exist until
        // SetUpGraph runs after all controls are made.
        check->setChecked(true);
        AddControl(check, r.checkId, 28, r.y, 70, 12);
        connect(check, &QCheckBox::toggled, this, [this, speed](bool on) { ShowCurve(speed, on); });

        auto* value = new QLineEdit(this);
        value->setEnabled(false);
        AddControl(value, r.valueId, 13, r.y + 13, 46, 12);
        AddControl(new QLabel(QString::fromUtf8(r.valueUnit), this), r.valueUnitId, 60, r.y + 14,
                   22, 11);
        auto* units = new QLineEdit(this);
        units->setEnabled(false);
        AddControl(units, r.unitsId, 83, r.y + 13, 32, 12);
        AddControl(new QLabel(QString::fromUtf8(r.unitsUnit), this), r.unitsUnitId, 116, r.y + 14,
                   20, 11);

        (speed ? speedColorButton_ : positionColorButton_) = color;
        (speed ? speedCurve_ : positionCurve_) = check;
        (speed ? speed_ : position_) = value;
        (speed ? speedUnits_ : positionUnits_) = units;
    }
}

// Starts both curves visible and in the members' colours, matching the checkboxes and colour
// buttons that CreateCursorControls has already set.
void CamPage::SetUpGraph() {
    graph_ = new CamCurveGraph(this);
    graph_->AttachToPlaceholder(this, kGraphId);
    graph_->showPosition = true;
    graph_->showSpeed = true;
    graph_->backgroundColor = ToColorRef(kGraphBackground);
    graph_->positionColor = ToColorRef(positionColor_);
    graph_->speedColor = ToColorRef(speedColor_);
    connect(graph_, &CamCurveGraph::cursorAngleChanged, this, &CamPage::OnCursorAngle);
}

void CamPage::EnterPage() {
    // The page opens ready to draw, as its table of controls says.
    if (QWidget* draw = Control(kDrawButton)) {
        draw->setFocus();
    }
}

// Reports a job that could not be queued. If the page was already busy, the refusal passes
// silently, because an earlier command is still under way. `wasBusy` has to be read before
// posting, since a successful post can itself make the page busy.
bool CamPage::PostedOrSaid(bool queued, bool wasBusy) {
    if (!queued && !wasBusy) {
        // The link's thread is not running: no job can go, which is what a
        // drive that is not connected would be told.
        Tell({theApp().cfg.GetShowScreenText(68), u"通讯异常", true});
    }
    return queued;
}

void CamPage::LeavePage() {}

// Parses the fields into locals and copies them to the members only when all of them are good, so
// a refused read changes none. The first bad field raises a box, takes the focus and ends the
// read.
bool CamPage::ReadFields() {
    struct NumberField {
        QLineEdit* edit;
        double* value;
    };
    int areas = 0;
    if (!ParseInt(areaEdit_->text(), areas)) {
        ThePrompter().Message(QStringLiteral("请输入一个整数。"), QString(), PromptIcon::Warning);
        areaEdit_->setFocus();
        return false;
    }
    double slave = 0.0;
    double master = 0.0;
    double rate = 0.0;
    const NumberField numbers[] = {
        {slaveEdit_, &slave}, {masterEdit_, &master}, {rateEdit_, &rate}};
    for (const NumberField& f : numbers) {
        if (!ParseNumber(f.edit, *f.value)) {
            ThePrompter().Message(QStringLiteral("请输入一个数字。"), QString(),
                                  PromptIcon::Warning);
            f.edit->setFocus();
            // With the whole text selected, the next key replaces the bad number.
            f.edit->selectAll();
            return false;
        }
    }
    // Any int is accepted up to here; whether the count is in range is checked by BuildTable.
    areaCount_ = areas;
    unitText_ = unitEdit_->text();
    slavePulses_ = slave;
    masterPulses_ = master;
    masterRate_ = rate;
    return true;
}

// Setting the unit, master and rate texts fires their textChanged handlers midway. When the master
// text changes, UpdateMasterSpeed still reads the older rate text and, if both parse, stores it in
// `masterRate_`. A new rate put into the member beforehand would be overwritten that way.
void CamPage::ShowFields() {
    startEdit_->setText(QString::number(startRegister_));
    areaEdit_->setText(QString::number(areaCount_));
    unitEdit_->setText(unitText_);
    slaveEdit_->setText(NumberText(slavePulses_));
    masterEdit_->setText(NumberText(masterPulses_));
    rateEdit_->setText(NumberText(masterRate_));
}

// Lays out one column per point after a title column, so column `c` shows `points_[c - 1]`: 9
// points give 10 columns. Call it whenever `points_` is replaced or resized, since the grid holds
// only texts.
void CamPage::RebuildGrid() {
    const int pointCount = static_cast<int>(points_.size());
    grid_->SetGridShape(kGridRows, pointCount + 1, 1, 1);
    grid_->SetGridColumnWidth(0, kTitleColumnWidth);
    QPalette palette = grid_->palette();
    palette.setColor(QPalette::Text, Qt::black);
    grid_->setPalette(palette);

    grid_->SetCellText(kAngleRow, 0, QStringLiteral("[      ]"));
    grid_->SetCellText(kPositionRow, 0, QStringLiteral("位置Y"));
    // The two spare rows below the positions; this list has to follow `kGridRows` if that changes.
    for (int row : {3, 4}) {
        grid_->SetCellText(row, 0, QString());
    }
    for (int c = 1; c <= pointCount; ++c) {
        const FunSamplePt& pt = points_[static_cast<std::size_t>(c - 1)];
        grid_->SetGridColumnWidth(c, kPointColumnWidth);
        grid_->SetCellText(0, c, ToQString(CamIndexText(c - 1)));
        grid_->SetCellText(kAngleRow, c, ToQString(CamAngleText(pt.x)));
        grid_->SetCellText(kPositionRow, c, ToQString(CamPositionText(pt.y)));
        for (int row = kPositionRow + 1; row < kGridRows; ++row) {
            grid_->SetCellText(row, c, QString());
        }
        for (int row = 1; row < kGridRows; ++row) {
            grid_->SetCellBackground(row, c, QColor());
            // The flag is false for the position row alone, which leaves that row open for typing.
            grid_->SetCellReadOnly(row, c, row != kPositionRow);
        }
    }
}

// Applies the area count to the table. Nothing changes in the points or the curve until the fields
// parse and the count is in range.
void CamPage::BuildTable() {
    if (!ReadFields()) {
        return;
    }
    if (!CamAreaCountValid(areaCount_)) {
        ThePrompter().Message(QStringLiteral("表单数目不在范围内!"), QStringLiteral("Error"),
                              PromptIcon::Error);
        return;
    }
    ResizeCamPoints(points_, areaCount_);
    RebuildGrid();
    // The old curve no longer belongs to the resized points, so the graph, the spline and the flag
    // are dropped together; the user has to draw again.
    graph_->hasCurve = false;
    graph_->ClearCurves();
    graph_->update();
    spline_.Clear();
    curveDrawn_ = false;
}

// Works from `points_` as they stand and does not read the fields, so a newly typed area count has
// no effect here until BuildTable has applied it.
void CamPage::DrawCurve() {
    graph_->ClearCurves();
    spline_.Clear();
    spline_.Build(points_);
    const std::vector<FunSamplePt> samples = SampleCamCurve(spline_);
    graph_->SetCurve(samples);
    graph_->hasCurve = true;
    graph_->update();
    curveDrawn_ = true;
}

void CamPage::OnCellEdited(int /*row*/, int column, QString& text) {
    // Only the position row is editable. The cell shows the whole number that
    // was stored, so the table never claims a value the drive will not get;
    // the spline keeps the curve as last drawn until the user draws again.
    if (StoreCamCell(points_, column, text.toStdU16String())) {
        // Column 0 holds the titles, so column 3 belongs to `points_[2]`. When StoreCamCell
        // refuses the input, the text is left unchanged here.
        text = ToQString(CamPositionText(points_[static_cast<std::size_t>(column - 1)].y));
    }
}

// Fills the readouts for the angle under the cursor. They come from `spline_`, so they describe
// the curve as drawn and not table edits made since.
void CamPage::OnCursorAngle(double angle, double nextAngle) {
    double slave = slavePulses_;
    // The slave field has no change handler, so it is read here. If it does not parse, the last
    // accepted value goes on being used.
    if (ParseNumber(slaveEdit_, slave)) {
        slavePulses_ = slave;
    }
    const CamCursorTexts t = CamCursorReadout(spline_, angle, nextAngle, slavePulses_);
    cursorAngle_->setText(ToQString(t.angle));
    position_->setText(ToQString(t.position));
    positionUnits_->setText(ToQString(t.positionUnits));
    speed_->setText(ToQString(t.speed));
    speedUnits_->setText(ToQString(t.speedUnits));
}

void CamPage::UpdateMasterSpeed() {
    // Read quietly: a half-typed number must not raise a box at every key.
    double master = 0.0;
    double rate = 0.0;
    // Both numbers are needed. If either fails, the speed goes blank and the members keep their
    // last good values.
    if (!ParseNumber(masterEdit_, master) || !ParseNumber(rateEdit_, rate)) {
        speedEdit_->clear();
        return;
    }
    masterPulses_ = master;
    masterRate_ = rate;
    speedEdit_->setText(ToQString(MasterSpeedText(masterRate_, masterPulses_)));
}

// Runs at each change of the unit text, so `unitText_` follows the field without waiting for
// ReadFields.
void CamPage::UpdateSpeedUnit() {
    unitText_ = unitEdit_->text();
    speedUnit_->setText(ToQString(CamSpeedUnitText(unitText_.toStdU16String())));
}

void CamPage::ShowMasterSpeed(bool shown) {
    speedEdit_->setVisible(shown);
    speedUnit_->setVisible(shown);
}

void CamPage::ChooseCurveColor(bool speed) {
    // A reference to the member, so the assignment below changes the page's own colour. The button
    // and the graph hold separate copies and have to be set along with it.
    QColor& current = speed ? speedColor_ : positionColor_;
    const std::optional<QColor> chosen = ThePrompter().ChooseColor(current);
    if (!chosen) {
        return;
    }
    current = *chosen;
    (speed ? speedColorButton_ : positionColorButton_)->SetColor(current);
    (speed ? graph_->speedColor : graph_->positionColor) = ToColorRef(current);
    graph_->update();
}

// Only flips the graph's flag; the samples stay, so a hidden curve comes back without a new draw.
void CamPage::ShowCurve(bool speed, bool shown) {
    (speed ? graph_->showSpeed : graph_->showPosition) = shown;
    graph_->update();
}

// Takes the values over from the page here and leaves the sending to a link job. With the link
// down or no curve drawn, ReadFields is skipped and the last accepted values go along.
void CamPage::WriteCam() {
    CKelvaraApp& app = theApp();
    CamWriteInput input;
    // The link and the curve are checked before the fields are taken, so a
    // half-typed field does not hide the real reason.
    if (app.connected != 0 && curveDrawn_ && !ReadFields()) {
        return;
    }
    // Passed on instead of being decided here, so the global WriteCam learns whether there is a
    // curve and its answer reaches the user through Tell.
    input.curveDrawn = curveDrawn_;
    input.start = startRegister_;
    input.masterPulses = masterPulses_;
    input.slavePulses = slavePulses_;
    // The block goes one register per request: seconds at a low rate, during
    // which only this page waits. The job works on its own copy of the curve.
    const bool wasBusy = Busy();
    PostedOrSaid(PostPageCommand(
                     this,
                     [&app, input, spline = spline_](LinkPort*&) {
                         // A named object, so the scope lasts until the write has returned.
                         const JournalActionScope action(app, "cam page write");
                         CamMessage message;
                         ::WriteCam(app, input, spline, message);
                         return message;
                     },
                     [](const CamMessage& message) { Tell(message); }),
                 wasBusy);
}

void CamPage::ReadCam() {
    CKelvaraApp& app = theApp();
    // Carries the job's result to the reply handler, which alone touches the controls.
    struct Outcome {
        bool ok = false;
        CamMessage message;
        CamBlockContent content;
    };
    // Read on its own line before posting, because the order in which call arguments are evaluated
    // is not fixed and the post could change the answer.
    const bool wasBusy = Busy();
    PostedOrSaid(PostPageCommand(
                     this,
                     [&app, start = startRegister_](LinkPort*&) {
                         Outcome o;
                         o.ok = ::ReadCam(app, start, o.content, o.message);
                         return o;
                     },
                     [this](const Outcome& o) {
                         // The message is shown for success and failure alike, and before the
                         // table changes; the content counts only when `ok` is set.
                         Tell(o.message);
                         if (o.ok) {
                             ShowBlock(o.content);
                         }
                     }),
                 wasBusy);
}

void CamPage::ShowBlock(const CamBlockContent& content) {
    // The members come first because ShowFields copies them into the edits. The block brings the
    // pulses and points, while the unit and rate stay the user's own.
    masterPulses_ = content.masterPulses;
    slavePulses_ = content.slavePulses;
    ShowFields();
    points_ = CamPointsFromBlock(content);
    RebuildGrid();
}

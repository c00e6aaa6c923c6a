// The cam page: table, curve, readouts and the cam block against the simulated drive.
#include <gtest/gtest.h>
#include <chrono>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "base/rounding.h"
#include "drive/app/change_journal.h"
#include "drive/app/kelvara_app.h"
#include "graph/cam_curve_graph.h"
#include "graph/graph_color.h"
#include "graph_test_util.h"
#include "link/modbus_link.h"
#include "link_settle.h"
#include "support/sim_fixture.h"
#include "support/temp_dir.h"
#include "ui/cam/cam_page.h"
#include "ui/params/parameter_grid.h"
#include "ui/waveform/waveform_color_button.h"
#include "ui/widgets/recording_prompter.h"

using namespace Qt::StringLiterals;

namespace {

// The block takes 78 registers, 320 to 397: words 0 and 1 hold field 1414, words 2 and 3 field
// 1413, then come 37 positions of two words each, one for every 10 degrees.
constexpr int kStart = 320;  // the demo configuration's cam block

// Gives each test a simulated drive, the demo configuration and a visible page that starts
// disconnected. Tests that need the drive call Connect themselves. The application object is
// shared by the whole process, so TearDown has to put back what SetUp and the tests change in it.
class CamPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(f_.started());
        app_.cfg = CReadCfgFile{};
        app_.cfg.ReadConfigFile(SimFixture::DemoConfig());
        app_.connected = 0;
        app_.commError = 0;
        page_ = std::make_unique<CamPage>();
        page_->resize(1100, 640);
        page_->show();
    }
    void TearDown() override {
        // The page goes first, while the link and the configuration it works with are still there.
        page_.reset();
        app_.connected = 0;
        if (app_.modbusCtx != nullptr) {
            // On the link's thread: a poll of the page just gone may still run.
            app_.SwapLink(nullptr);
        }
        app_.cfg = CReadCfgFile{};
        app_.commError = 0;
    }
    // A failed assertion here leaves this helper only, not the calling test, and connected then
    // stays 0. The request log is cleared last, so it starts empty for the test.
    void Connect() {
        LinkOpenError why = LinkOpenError::None;
        app_.SwapLink(OpenLink(f_.path(), 115200, 1, &why));
        ASSERT_NE(app_.modbusCtx, nullptr);
        app_.connected = 1;
        f_.sim().ClearRequests();
    }
    QLineEdit* Edit(int id) { return page_->ControlAs<QLineEdit>(id); }
    // Waits for the link's work after the click, so a transfer's outcome can be checked on the
    // next line. A test that wants to see the page in the middle of a transfer has to click the
    // button directly instead.
    void Click(int id) {
        QTest::mouseClick(page_->ControlAs<QPushButton>(id), Qt::LeftButton);
        SettleLink();
    }
    void BuildWith(const QString& areas) {
        Edit(1404)->setText(areas);
        Click(1401);
    }
    ParameterGrid& grid() { return *page_->Grid(); }
    CamCurveGraph& graph() { return *page_->Graph(); }
    std::vector<double> Ys() const {
        std::vector<double> ys;
        for (const auto& p : page_->Points()) {
            ys.push_back(p.y);
        }
        return ys;
    }
    // A failed interpolation marks the test as failed but still returns a number, so the caller
    // runs on.
    double Curve(double angle) const {
        double y = 0.0;
        EXPECT_TRUE(page_->Spline().Interpolate(angle, y));
        return y;
    }
    // Edits a slave position the way the user does: open the cell, type, leave.
    void EditCell(int column, const QString& text) {
        // The grid's own coordinates count the heading row and column, while item() does not. Grid
        // row 2, the positions, is therefore item row 1, and column 3 is item column 2, which
        // edits Points()[2].
        QTableWidgetItem* item = grid().item(1, column - 1);
        ASSERT_NE(item, nullptr);
        grid().setCurrentItem(item);
        grid().editItem(item);
        auto* editor = qobject_cast<QLineEdit*>(grid().OpenEditor());
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
        grid().EndEditing();
    }
    std::int32_t DriveValue(int word) {
        const auto lo = f_.sim().Holding(kStart + word);
        const auto hi = f_.sim().Holding(kStart + word + 1);
        // The low word comes first: 0x86A0 then 0x0001 gives 0x186A0, or 100000. The shift is done
        // unsigned so that a high word of 0xFFFF does not shift into a sign bit; two words of
        // 0xFFFF come out as -1.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(hi) << 16 | lo);
    }
    QString Text(int n) const { return QString::fromStdU16String(app_.cfg.GetShowScreenText(n)); }

    SimFixture f_;
    CKelvaraApp& app_ = theApp();
    RecordingPrompter prompts_;
    std::unique_ptr<CamPage> page_;
};

TEST_F(CamPageTest, StartsWithFiveAreasAndTheDefaultFields) {
    const std::pair<int, QString> fields[] = {
        {1426, u"320"_s},    {1404, u"5"_s},   {1412, u"mm"_s},    {1413, u"100000"_s},
        {1414, u"100000"_s}, {1415, u"100"_s}, {1416, u"0.001"_s},
    };
    for (const auto& [id, text] : fields) {
        EXPECT_EQ(Edit(id)->text(), text) << id;
    }
    EXPECT_FALSE(Edit(1426)->isEnabled());
    EXPECT_EQ(page_->ControlAs<QLabel>(1420)->text(), u"mm/s"_s);
    EXPECT_EQ(page_->ControlAs<QLabel>(1423)->text(),
              u"--------------------从轴资讯---------------------"_s);
    for (int id : {1434, 1431, 1432}) {
        EXPECT_TRUE(page_->ControlAs<QCheckBox>(id)->isChecked()) << id;
    }
    // Five areas have six borders, so there is one point more than the area count.
    EXPECT_EQ(Ys(), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_FALSE(page_->CurveDrawn());
    EXPECT_FALSE(graph().hasCurve);
    EXPECT_TRUE(graph().showPosition);
    EXPECT_TRUE(graph().showSpeed);
    EXPECT_EQ(graph().backgroundColor, MakeColorRef(255, 255, 224));
    EXPECT_EQ(graph().positionColor, MakeColorRef(255, 0, 0));
    EXPECT_EQ(graph().speedColor, MakeColorRef(128, 0, 128));
    EXPECT_EQ(graph().objectName(), u"1406"_s);
    EXPECT_EQ(page_->ControlAs<WaveColorButton>(1440)->Color(), QColor(255, 0, 0));
    EXPECT_EQ(page_->ControlAs<WaveColorButton>(1461)->Color(), QColor(128, 0, 128));
}

// Each point is a column: row 0 has its number, row 1 its angle, row 2 its position, and rows 3
// and 4 stay empty. With the heading column, six points make seven columns.
TEST_F(CamPageTest, GridIsTransposedWithOneColumnPerPoint) {
    EXPECT_EQ(grid().GridRowCount(), 5);
    EXPECT_EQ(grid().GridColumnCount(), 7);
    EXPECT_EQ(grid().GridColumnWidth(0), 80);
    EXPECT_EQ(grid().GridColumnWidth(1), 60);
    EXPECT_EQ(grid().GridColumnWidth(6), 60);
    const QString column0[] = {QString(), u"[      ]"_s, u"位置Y"_s, QString(), QString()};
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(grid().CellText(row, 0), column0[row]) << row;
    }
    EXPECT_EQ(grid().CellText(0, 1), u"0"_s);
    EXPECT_EQ(grid().CellText(1, 1), u"0.00"_s);
    EXPECT_EQ(grid().CellText(2, 1), u"1"_s);
    EXPECT_EQ(grid().CellText(0, 6), u"5"_s);
    // Column 3 is point 2, at 2 * 360 / 5 = 144 degrees.
    EXPECT_EQ(grid().CellText(1, 3), u"144.00"_s);
    EXPECT_EQ(grid().CellText(2, 6), u"6"_s);
    for (int c = 1; c <= 6; ++c) {
        EXPECT_TRUE(grid().IsCellReadOnly(1, c));
        EXPECT_FALSE(grid().IsCellReadOnly(2, c));
        EXPECT_TRUE(grid().IsCellReadOnly(3, c));
        EXPECT_TRUE(grid().IsCellReadOnly(4, c));
        EXPECT_TRUE(grid().CellText(3, c).isEmpty());
    }
}

TEST_F(CamPageTest, BuildingTheTableGrowsAndShrinksThePointList) {
    // A curve is drawn first so that the checks after the rebuild can show it being dropped.
    Click(1402);
    ASSERT_TRUE(page_->CurveDrawn());

    BuildWith(u"7"_s);
    // Growing keeps the six old positions and gives each added point its own number, 7 and 8.
    // Shrinking later cuts them off the end again.
    EXPECT_EQ(Ys(), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_DOUBLE_EQ(page_->Points()[1].x, 360.0 / 7);
    EXPECT_DOUBLE_EQ(page_->Points()[7].x, 360.0);
    EXPECT_EQ(grid().GridColumnCount(), 9);
    EXPECT_EQ(grid().CellText(2, 8), u"8"_s);
    EXPECT_EQ(grid().CellText(1, 2), u"51.43"_s);
    // A rebuilt table has no curve until it is drawn again.
    EXPECT_FALSE(page_->CurveDrawn());
    EXPECT_FALSE(graph().hasCurve);
    EXPECT_TRUE(graph().positionCurve.empty());
    EXPECT_FALSE(page_->Spline().valid());

    BuildWith(u"5"_s);
    EXPECT_EQ(Ys(), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_DOUBLE_EQ(page_->Points()[1].x, 72.0);
    EXPECT_DOUBLE_EQ(page_->Points()[5].x, 360.0);
    EXPECT_EQ(grid().GridColumnCount(), 7);
    EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(CamPageTest, AreaCountsOutsideFiveTo720AreRefused) {
    struct Case {
        QString areas;
        bool accepted;
        std::size_t points;
    };
    // The order matters: the two refused counts run while the table still has its first six
    // points, so an unchanged size shows that the refusal left it alone. 720 then gives 721
    // points, and 5 brings back six.
    const Case cases[] = {
        {u"4"_s, false, 6}, {u"721"_s, false, 6}, {u"720"_s, true, 721}, {u"5"_s, true, 6}};
    for (const Case& c : cases) {
        prompts_.Clear();
        BuildWith(c.areas);
        EXPECT_EQ(page_->Points().size(), c.points) << c.areas.toStdString();
        if (c.accepted) {
            EXPECT_TRUE(prompts_.messages.empty()) << c.areas.toStdString();
            continue;
        }
        ASSERT_EQ(prompts_.messages.size(), 1u) << c.areas.toStdString();
        EXPECT_EQ(prompts_.messages[0].text, u"表单数目不在范围内!"_s);
        EXPECT_EQ(prompts_.messages[0].caption, u"Error"_s);
        EXPECT_EQ(prompts_.messages[0].icon, PromptIcon::Error);
    }
}

TEST_F(CamPageTest, ACellEditStoresItsIntegerAndLeavesTheDrawnCurve) {
    Click(1402);
    const double before = Curve(144);
    EditCell(3, u"12.7"_s);
    // 12.7 is cut to 12, not rounded to 13. Text that is no number at all, as in the second edit
    // below, is stored as 0.
    EXPECT_EQ(Ys(), (std::vector<double>{1, 2, 12, 4, 5, 6}));
    EXPECT_DOUBLE_EQ(page_->Points()[2].x, 144.0);
    EXPECT_EQ(grid().CellText(2, 3), u"12"_s);  // the table shows what is stored
    EXPECT_TRUE(page_->CurveDrawn());
    // The spline keeps the positions it was drawn from, so the edited point at 144 degrees does
    // not move it.
    EXPECT_DOUBLE_EQ(Curve(144), before);

    EditCell(2, u"abc"_s);
    EXPECT_DOUBLE_EQ(page_->Points()[1].y, 0.0);
}

TEST_F(CamPageTest, DrawingSamplesTheSplineAtEveryDegree) {
    Click(1402);
    EXPECT_TRUE(page_->CurveDrawn());
    EXPECT_TRUE(graph().hasCurve);
    ASSERT_EQ(graph().positionCurve.size(), 361u);
    for (int a : {0, 72, 144, 200, 360}) {
        EXPECT_DOUBLE_EQ(graph().positionCurve[static_cast<std::size_t>(a)].x, a);
        // The default positions rise by 1 every 72 degrees, so they lie on a line and the spline
        // must follow it: at 200 degrees 1 + 200 / 72 is about 3.778.
        EXPECT_NEAR(graph().positionCurve[static_cast<std::size_t>(a)].y, 1.0 + a / 72.0, 1e-9);
    }
    EXPECT_FALSE(graph().speedCurve.empty());
}

TEST_F(CamPageTest, MasterSpeedFollowsRateAndPulses) {
    struct Case {
        QString rate;
        QString pulses;
        QString shown;
    };
    // The speed is rate divided by pulses: 100 / 100000 is 0.001. A rate of 0 leaves the field
    // empty. Both fields are set before the result is read, so what shows between the two edits is
    // not checked.
    const Case cases[] = {
        {u"100"_s, u"100000"_s, u"0.001"_s}, {u"1"_s, u"400000"_s, u"2E-6"_s},
        {u"0"_s, u"100000"_s, QString()},    {u"100"_s, u"1"_s, u"100"_s},
        {u"12."_s, u"-"_s, QString()},  // half-typed: no box, no speed
    };
    for (const Case& c : cases) {
        Edit(1415)->setText(c.rate);
        Edit(1414)->setText(c.pulses);
        EXPECT_EQ(Edit(1416)->text(), c.shown)
            << c.rate.toStdString() << " / " << c.pulses.toStdString();
    }
    EXPECT_TRUE(prompts_.messages.empty());

    Edit(1412)->setText(u"deg"_s);
    EXPECT_EQ(page_->ControlAs<QLabel>(1420)->text(), u"deg/s"_s);
    page_->ControlAs<QCheckBox>(1434)->setChecked(false);
    // isVisibleTo asks whether the field would show within its page, so the answer does not depend
    // on the page's window being on screen.
    EXPECT_FALSE(Edit(1416)->isVisibleTo(page_.get()));
    EXPECT_FALSE(page_->ControlAs<QLabel>(1420)->isVisibleTo(page_.get()));
    page_->ControlAs<QCheckBox>(1434)->setChecked(true);
    EXPECT_TRUE(Edit(1416)->isVisibleTo(page_.get()));
    EXPECT_TRUE(page_->ControlAs<QLabel>(1420)->isVisibleTo(page_.get()));
}

TEST_F(CamPageTest, CursorReadoutsShowTheCurveUnderTheMouse) {
    Click(1402);
    Edit(1413)->setText(u"1000"_s);
    // Sending the signal by hand gives exact angles, which a mouse position could not. The second
    // angle lies one degree on, and the speed is the difference between the two positions: 1 / 72,
    // about 0.013889.
    emit graph().cursorAngleChanged(72.0, 73.0);
    const double p = Curve(72);
    const double v = Curve(73) - p;
    EXPECT_EQ(Edit(1425)->text(), u"72.000000"_s);
    EXPECT_EQ(Edit(1427)->text(), QString::asprintf("%f", p));
    EXPECT_EQ(Edit(1427)->text(), u"2.000000"_s);
    // Position divided by field 1413: 2 / 1000.
    EXPECT_EQ(Edit(1428)->text(), u"0.002"_s);
    EXPECT_EQ(Edit(1429)->text(), QString::asprintf("%f", v));
    EXPECT_EQ(Edit(1435)->text(), QString::asprintf("%.4f", v / 1000));

    // Hidden curves still get their readouts.
    page_->ControlAs<QCheckBox>(1431)->setChecked(false);
    page_->ControlAs<QCheckBox>(1432)->setChecked(false);
    EXPECT_FALSE(graph().showPosition);
    EXPECT_FALSE(graph().showSpeed);
    // Emptied so that text found here after the mouse move can only come from that move.
    Edit(1425)->clear();
    const QPoint inPlot((graph().plot.left + graph().plot.right) / 2,
                        (graph().plot.top + graph().plot.bottom) / 2);
    graph_test::Move(&graph(), inPlot);
    ASSERT_FALSE(Edit(1425)->text().isEmpty());
    const double angle = Edit(1425)->text().toDouble();
    // The middle of the plot is near 180 degrees. The wide range leaves room for the plot's
    // margins and for whole pixels.
    EXPECT_GT(angle, 90.0);
    EXPECT_LT(angle, 270.0);
    EXPECT_EQ(Edit(1427)->text(), QString::asprintf("%f", Curve(angle)));
}

TEST_F(CamPageTest, ColourButtonsRecolourTheirCurveUnlessCancelled) {
    struct Case {
        int button;
        bool speed;
    };
    for (const Case c : {Case{1440, false}, Case{1461, true}}) {
        auto* button = page_->ControlAs<WaveColorButton>(c.button);
        const QColor before = button->Color();
        // An empty reply stands for a cancelled colour dialog.
        prompts_.colorReplies.push_back(std::nullopt);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(button->Color(), before);

        prompts_.colorReplies.push_back(QColor(0, 128, 255));
        QTest::mouseClick(button, Qt::LeftButton);
        // The cancelled click asked for a colour too, so there are two requests. The list is
        // emptied at the end of each case to keep this count right for the next button.
        ASSERT_EQ(prompts_.colorRequests.size(), 2u);
        EXPECT_EQ(prompts_.colorRequests[1], before);  // preset to the current colour
        EXPECT_EQ(button->Color(), QColor(0, 128, 255));
        EXPECT_EQ(c.speed ? graph().speedColor : graph().positionColor, MakeColorRef(0, 128, 255));
        prompts_.colorRequests.clear();
    }
}

TEST_F(CamPageTest, WritingSendsTheDrawnCurveAsTheCamBlock) {
    Connect();
    Click(1402);
    // An edit after drawing does not reach the drive until the curve is redrawn.
    EditCell(3, u"100"_s);
    std::vector<double> expected;
    for (int k = 0; k < 37; ++k) {
        // Taken after the edit but before the write. The curve is still the drawn one, so these
        // are the values the drive should receive.
        expected.push_back(RoundHalfToZero(Curve(10.0 * k)));
    }
    Click(1421);
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text, Text(62));
    EXPECT_EQ(prompts_.messages[0].caption, u"Success"_s);
    EXPECT_EQ(prompts_.messages[0].icon, PromptIcon::None);
    // 0x0001 and 0x86A0 together are 100000, the default of field 1414.
    EXPECT_EQ(f_.sim().Holding(kStart), 0x86A0);
    EXPECT_EQ(f_.sim().Holding(kStart + 1), 0x0001);
    EXPECT_EQ(DriveValue(2), 100000);
    for (int k = 0; k < 37; ++k) {
        EXPECT_EQ(DriveValue(4 + 2 * k), expected[static_cast<std::size_t>(k)]) << k;
    }
    // 1 + 140 / 72 is about 2.94, which rounds to 3. Had the edit got through, the value here
    // would be close to 100, as the edited point lies at 144 degrees.
    EXPECT_EQ(DriveValue(4 + 2 * 14), 3);  // 140 degrees, before the edit

    // Negative positions go as two's complement, low word first.
    for (int c = 1; c <= 6; ++c) {
        // With all six points at -1 the curve is flat, so the first position in the block is -1
        // too, 0xFFFF in both words.
        EditCell(c, u"-1"_s);
    }
    Edit(1414)->setText(u"200000"_s);
    Click(1402);
    Click(1421);
    EXPECT_EQ(f_.sim().Holding(kStart + 4), 0xFFFF);
    EXPECT_EQ(f_.sim().Holding(kStart + 5), 0xFFFF);
    EXPECT_EQ(DriveValue(0), 200000);
    EXPECT_EQ(app_.commError, 0);
}

TEST_F(CamPageTest, WritingJournalsEachRegisterOfTheBlockAsTheCamPagesWrite) {
    TempDir dir;
    ChangeJournal journal(dir.path() / "journal.jsonl");
    // The application keeps a plain pointer to this local journal, so it must be set back to null
    // before the journal goes. TearDown does not do that.
    app_.journal = &journal;
    Connect();
    Click(1402);
    Click(1421);
    // The second write gets through registers 320 and 321 and is refused at 322. That adds three
    // entries to the 78 of the first write, 81 in all.
    f_.sim().ExceptionForWrite(kStart + 2, 4);
    Click(1421);  // stops at the refused register
    app_.journal = nullptr;
    const JournalRead read = ReadJournal(journal.Path());
    EXPECT_EQ(read.malformedLines, 0);
    constexpr int kBlockWords = 4 + 2 * 37;
    ASSERT_EQ(read.entries.size(), static_cast<std::size_t>(kBlockWords + 3));
    for (int i = 0; i < kBlockWords; ++i) {
        const JournalEntry& e = read.entries[static_cast<std::size_t>(i)];
        EXPECT_EQ(e.reg, kStart + i);
        // The registers are read after both writes. The second sent the same values again, so the
        // entries of the first still match them.
        EXPECT_EQ(static_cast<std::uint16_t>(e.newValue), f_.sim().Holding(kStart + i)) << i;
        EXPECT_TRUE(e.accepted);
        EXPECT_EQ(e.action, "cam page write");
    }
    const JournalEntry& refused = read.entries.back();
    EXPECT_EQ(refused.reg, kStart + 2);
    EXPECT_FALSE(refused.accepted);
    EXPECT_EQ(refused.action, "cam page write");
}

// While the block waits for the line only this page is busy, and its message
// comes once the transfer is over.
TEST_F(CamPageTest, TransfersKeepThePageBusyUntilTheirOutcomeIsShown) {
    Connect();
    Click(1402);
    for (const int button : {1421, 1438}) {
        SCOPED_TRACE(button);
        prompts_.Clear();
        // Holds up the link's thread so that the transfer has to wait. The click below goes
        // straight to the button because Click would wait for the link while it is held.
        auto hold = std::make_unique<LinkHold>();
        QTest::mouseClick(page_->ControlAs<QPushButton>(button), Qt::LeftButton);
        EXPECT_TRUE(page_->Busy());
        for (const int id : {1401, 1402, 1421, 1438, 1404}) {
            EXPECT_FALSE(page_->Control(id)->isEnabled()) << id;
        }
        // A second click while busy is no second transfer.
        page_->WriteCam();
        // Gives a message sent too early the chance to appear before the check that there is none.
        QCoreApplication::processEvents();
        EXPECT_TRUE(prompts_.messages.empty());
        hold.reset();
        SettleLink();
        EXPECT_FALSE(page_->Busy());
        for (const int id : {1401, 1402, 1421, 1438, 1404}) {
            EXPECT_TRUE(page_->Control(id)->isEnabled()) << id;
        }
        ASSERT_EQ(prompts_.messages.size(), 1u);
        EXPECT_EQ(prompts_.messages[0].caption, u"Success"_s);
    }
}

TEST_F(CamPageTest, WriteRefusals) {
    struct Case {
        const char* what;
        bool connected;
        bool drawn;
        QString slavePulses;
        QString text;  // empty: screen text 68
        QString caption;
    };
    // The second case lacks both link and curve and expects the connection message, so the link
    // has to be checked before the curve. The disconnected cases come first; after them the link
    // is opened once and serves the last two.
    const Case cases[] = {
        {"not connected", false, true, u"100000"_s, QString(), u"通讯异常"_s},
        {"not connected, no curve", false, false, u"100000"_s, QString(), u"通讯异常"_s},
        {"no curve", true, false, u"100000"_s, u"请先画出曲线"_s, u"通讯异常"_s},
        {"field not a number", true, true, u"1e"_s, u"请输入一个数字。"_s, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new page for each case, so no curve is left over from the one before.
        page_ = std::make_unique<CamPage>();
        page_->show();
        if (c.connected && app_.connected == 0) {
            Connect();
        }
        if (!c.connected) {
            app_.connected = 0;
        }
        if (c.drawn) {
            Click(1402);
        }
        Edit(1413)->setText(c.slavePulses);
        // Cleared after connecting and drawing, so a request found at the end would come from the
        // write click.
        f_.sim().ClearRequests();
        prompts_.Clear();
        Click(1421);
        ASSERT_EQ(prompts_.messages.size(), 1u);
        EXPECT_EQ(prompts_.messages[0].text, c.text.isEmpty() ? Text(68) : c.text);
        if (!c.caption.isEmpty()) {
            EXPECT_EQ(prompts_.messages[0].caption, c.caption);
            EXPECT_EQ(prompts_.messages[0].icon, PromptIcon::Error);
        }
        // A refusal must come before anything is sent, not after a part of the block.
        EXPECT_TRUE(f_.sim().Requests().empty());
    }
}

// With the link's thread not running, a transfer says so instead of nothing.
TEST_F(CamPageTest, TransfersWithoutTheLinkThreadSaySo) {
    Click(1402);
    ASSERT_TRUE(app_.Link().Stop(std::chrono::seconds(10)));
    for (const int button : {1421, 1438}) {
        SCOPED_TRACE(button);
        prompts_.Clear();
        Click(button);
        ASSERT_EQ(prompts_.messages.size(), 1u);
        EXPECT_EQ(prompts_.messages[0].text, Text(68));
        EXPECT_EQ(prompts_.messages[0].caption, u"通讯异常"_s);
        EXPECT_FALSE(page_->Busy());
    }
    // The link belongs to the shared application, so its thread must run again for TearDown and
    // for later tests.
    app_.Link().Restart();
}

// Shown, the page offers drawing first.
TEST_F(CamPageTest, ShowingThePageFocusesTheDrawButton) {
    page_->activateWindow();
    // Qt reports a focus widget only for the active window, so the check has to wait for
    // activation. Focus is then put on another field, to show that EnterPage moves it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(page_.get()));
    Edit(1404)->setFocus();
    page_->EnterPage();
    EXPECT_EQ(QApplication::focusWidget(), page_->Control(1402));
}

TEST_F(CamPageTest, ReadingReplacesTheTableButNotTheAreaCountOrCurve) {
    Connect();
    Click(1402);
    const double drawn = Curve(100);
    for (int k = 0; k < 37; ++k) {
        // Turning the negative number into an unsigned one gives its two's complement: -500 is
        // 0xFFFFFE0C, stored as 0xFE0C and then 0xFFFF.
        const auto v = static_cast<std::uint32_t>(-500 * k);
        f_.sim().SetHolding(kStart + 4 + 2 * k, static_cast<std::uint16_t>(v & 0xFFFF));
        f_.sim().SetHolding(kStart + 5 + 2 * k, static_cast<std::uint16_t>(v >> 16));
    }
    f_.sim().SetHolding(kStart, 0x0D40);  // 200000
    f_.sim().SetHolding(kStart + 1, 0x0003);
    f_.sim().SetHolding(kStart + 2, 0x2710);  // 10000
    f_.sim().SetHolding(kStart + 3, 0x0000);

    Click(1438);
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text, Text(59));
    EXPECT_EQ(prompts_.messages[0].caption, u"Success"_s);
    ASSERT_EQ(page_->Points().size(), 37u);
    for (int k = 0; k < 37; ++k) {
        EXPECT_DOUBLE_EQ(page_->Points()[static_cast<std::size_t>(k)].x, 10.0 * k);
        EXPECT_DOUBLE_EQ(page_->Points()[static_cast<std::size_t>(k)].y, -500.0 * k);
    }
    EXPECT_EQ(grid().GridColumnCount(), 38);
    EXPECT_EQ(grid().CellText(1, 37), u"360.00"_s);
    EXPECT_EQ(grid().CellText(2, 37), u"-18000"_s);
    // The table now has 37 points, or 36 areas, while the field keeps what the user typed.
    EXPECT_EQ(Edit(1404)->text(), u"5"_s);
    EXPECT_EQ(Edit(1414)->text(), u"200000"_s);
    EXPECT_EQ(Edit(1413)->text(), u"10000"_s);
    // Worked out again from the pulses just read: 100 / 200000.
    EXPECT_EQ(Edit(1416)->text(), u"0.0005"_s);
    EXPECT_TRUE(page_->CurveDrawn());
    EXPECT_DOUBLE_EQ(Curve(100), drawn);
    EXPECT_EQ(app_.commError, 0);
}

TEST_F(CamPageTest, AFailedReadSaysWhereAndKeepsTheTable) {
    Connect();
    // Register 340 is where the second group of 20 starts, as the message below says. The first
    // group, 320 to 339, has been read by then, so the unchanged table shows that values are not
    // taken over before the whole block is in.
    f_.sim().ExceptionForRegister(kStart + 20, 2);
    Click(1438);
    ASSERT_EQ(prompts_.messages.size(), 1u);
    const QString prefix = Text(60) + u"起始地址340读取20个数据失败，失败代码:2, 代码解析:"_s;
    EXPECT_TRUE(prompts_.messages[0].text.startsWith(prefix))
        << prompts_.messages[0].text.toStdString();
    EXPECT_EQ(prompts_.messages[0].caption, u"Fail"_s);
    EXPECT_EQ(prompts_.messages[0].icon, PromptIcon::Error);
    EXPECT_EQ(Ys(), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(app_.commError, 1);

    f_.sim().ClearFaults();
    // Clears the flag alone and leaves the link open, so the second message comes from the flag;
    // TearDown closes the link.
    app_.connected = 0;
    prompts_.Clear();
    Click(1438);
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text, Text(68));
    EXPECT_EQ(prompts_.messages[0].caption, u"通讯异常"_s);
}

}  // namespace

// The grid's key filter, its end-of-edit hook and the out-of-range report.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "ui/params/out_of_range_dialog.h"
#include "ui/params/parameter_grid.h"

namespace {

// Enter ends an edit through a queued call; wait for it generously.
template <class Condition>
bool WaitFor(Condition done) {
    // qWaitFor keeps running the event loop while it polls the condition, so the queued call gets
    // delivered. It returns as soon as the condition holds, so the ten seconds are only spent when
    // a test is about to fail.
    return QTest::qWaitFor(done, 10000);
}

TEST(ParamsGridKeys, FilterOnVirtualKeys) {
    struct Case {
        int vk;
        bool shift;
        bool swallowed;
        const char* what;
    };
    // Codes are Windows virtual keys, and swallowed means the key never reaches the grid. Keypad
    // minus (109) passes while keypad plus (107) and keypad point (110) do not. Shift turns a key
    // that passes into a swallowed one: 48 alone is let through, 48 with shift is not.
    const Case cases[] = {
        {48, false, false, "0"},          {57, false, false, "9"},
        {96, false, false, "keypad 0"},   {105, false, false, "keypad 9"},
        {109, false, false, "keypad -"},  {189, false, false, "minus"},
        {187, false, false, "equals"},    {8, false, false, "backspace"},
        {9, false, false, "tab"},         {13, false, false, "enter"},
        {27, false, false, "escape"},     {45, false, false, "insert"},
        {32, false, true, "space"},       {46, false, true, "delete"},
        {36, false, true, "home"},        {35, false, true, "end"},
        {33, false, true, "page up"},     {37, false, true, "left"},
        {40, false, true, "down"},        {65, false, true, "A"},
        {112, false, true, "F1"},         {110, false, true, "keypad ."},
        {107, false, true, "keypad +"},   {186, false, true, ";"},
        {188, false, true, ","},          {190, false, true, "."},
        {222, false, true, "'"},          {48, true, true, "shift+0"},
        {189, true, true, "shift+minus"}, {13, true, true, "shift+enter"},
    };
    for (const Case& c : cases) {
        // An EXPECT with the key's name, so one wrong entry is reported by name and the rest of
        // the table is still checked.
        EXPECT_EQ(GridKeySwallowed(c.vk, c.shift), c.swallowed) << c.what;
    }
}

// A 3 x 2 grid with a header row whose cells are all editable.
class ParamsGridEdit : public ::testing::Test {
protected:
    void SetUp() override {
        // Four rows of which one is the header, leaving data rows 1 to 3. Each data cell holds row
        // * 10 + column, so cell (2, 0) reads "20", which a test below relies on.
        grid.SetGridShape(4, 2, 1);
        grid.SetCellText(0, 0, QStringLiteral("head"));
        for (int r = 1; r < 4; ++r) {
            for (int c = 0; c < 2; ++c) {
                grid.SetCellText(r, c, QString::number(r * 10 + c));
            }
        }
        grid.resize(300, 200);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }

    // Rows count the header here but the table widget's items do not, hence row - 1: StartEdit(2,
    // 1) edits item(1, 1). The result is null when no editor opened, which the read-only test uses
    // as its answer.
    QLineEdit* StartEdit(int row, int column) {
        grid.SetFocusCell(row, column);
        grid.setFocus();
        grid.editItem(grid.item(row - 1, column));
        return qobject_cast<QLineEdit*>(grid.OpenEditor());
    }

    ParameterGrid grid;
};

TEST_F(ParamsGridEdit, HookSeesCellAndTypedTextAndMayReplaceIt) {
    // Every call is kept, so the size check below also catches a hook that runs twice for one
    // edit.
    std::vector<std::tuple<int, int, QString>> seen;
    grid.SetEditEndedHandler([&](int row, int column, QString& text) {
        seen.emplace_back(row, column, text);
        // The text comes by reference and what the handler leaves in it ends up in the cell. The
        // typed "-12" was copied into the list before this line overwrites it.
        text = QStringLiteral("changed");
    });
    QLineEdit* editor = StartEdit(2, 1);
    ASSERT_NE(editor, nullptr);
    // The editor opens on the cell's "21"; selecting it all makes the typed text replace it.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("-12"));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return !seen.empty(); }));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(std::get<0>(seen[0]), 2);
    EXPECT_EQ(std::get<1>(seen[0]), 1);
    EXPECT_EQ(std::get<2>(seen[0]), QStringLiteral("-12"));
    EXPECT_EQ(grid.CellText(2, 1), QStringLiteral("changed"));
}

TEST_F(ParamsGridEdit, EditorTakesOnlyDigitsAndMinus) {
    QString typed;
    grid.SetEditEndedHandler([&](int, int, QString& text) { typed = text; });
    QLineEdit* editor = StartEdit(1, 0);
    ASSERT_NE(editor, nullptr);
    editor->clear();
    // Only 1, 2 and the minus get through, giving "12-". Shift+3 is dropped, keypad 4 makes
    // "12-4", Backspace takes the 4 away and 5 ends at "12-5". Had Left moved the caret, Backspace
    // would have removed the minus and the result would be "1254".
    QTest::keyClicks(editor, QStringLiteral("1a.2 ,-"));
    QTest::keyClick(editor, Qt::Key_3, Qt::ShiftModifier);
    QTest::keyClick(editor, Qt::Key_4, Qt::KeypadModifier);
    QTest::keyClick(editor, Qt::Key_Left);  // arrows do not move the caret
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClick(editor, Qt::Key_5);
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return !typed.isEmpty(); }));
    EXPECT_EQ(typed, QStringLiteral("12-5"));
}

TEST_F(ParamsGridEdit, DeleteArrowsAndFunctionKeysDoNothingInTheGrid) {
    grid.SetFocusCell(2, 0);
    grid.setFocus();
    // F2 is the usual edit key of Qt's item views, and there a letter may open an editor too; here
    // neither may. The checks look at focus, text and editor once the whole run is over.
    for (Qt::Key k : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Right, Qt::Key_Home, Qt::Key_PageDown,
                      Qt::Key_Delete, Qt::Key_F2, Qt::Key_Space, Qt::Key_A}) {
        QTest::keyClick(&grid, k);
    }
    EXPECT_EQ(grid.FocusRow(), 2);
    EXPECT_EQ(grid.FocusColumn(), 0);
    EXPECT_EQ(grid.CellText(2, 0), QStringLiteral("20"));
    EXPECT_EQ(grid.OpenEditor(), nullptr);
    // A digit starts an edit of the focus cell, as typing into the grid does.
    QTest::keyClick(&grid, Qt::Key_7);
    ASSERT_NE(grid.OpenEditor(), nullptr);
    // Unlike Enter, this ends the edit before it returns, so nothing has to be waited for. The
    // digit that opened the editor replaced the old "20" instead of being added to it.
    grid.EndEditing();
    EXPECT_EQ(grid.OpenEditor(), nullptr);
    EXPECT_EQ(grid.CellText(2, 0), QStringLiteral("7"));
}

TEST_F(ParamsGridEdit, ReadOnlyCellsAndANonEditableGridOpenNoEditor) {
    grid.SetCellReadOnly(1, 1, true);
    EXPECT_EQ(StartEdit(1, 1), nullptr);
    // Cell (2, 0) is not read-only itself, so the refusal comes from the grid-wide switch. The
    // same cell opening again afterwards confirms it.
    grid.SetEditable(false);
    EXPECT_EQ(StartEdit(2, 0), nullptr);
    grid.SetEditable(true);
    EXPECT_NE(StartEdit(2, 0), nullptr);
}

TEST_F(ParamsGridEdit, HeaderRowIsNeverAFocusCell) {
    // A valid focus is set first, so the -1 below shows that asking for a header cell clears the
    // focus and does not just leave it where it was.
    grid.SetFocusCell(3, 1);
    EXPECT_EQ(grid.FocusRow(), 3);
    grid.SetFocusCell(0, 1);
    EXPECT_EQ(grid.FocusRow(), -1);
    EXPECT_EQ(grid.CellText(0, 0), QStringLiteral("head"));
    EXPECT_TRUE(grid.IsCellReadOnly(0, 0));
}

TEST(ParamsDataError, ShowsOneRowPerMessageAndAsksItsOwnerToClose) {
    OutOfRangeDialog dialog({u"first", u"second"});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("数据越界"));
    ParameterGrid* grid = dialog.Grid();
    EXPECT_EQ(grid->objectName(), QStringLiteral("1460"));
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->columnCount(), 1);
    // The second message is in row 1, so this grid has no header row and message n sits in row n.
    EXPECT_EQ(grid->CellText(1, 0), QStringLiteral("second"));
    // Clicking a cell starts no edit.
    const QRect cell = grid->visualRect(grid->model()->index(0, 0));
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    // QTest's double click leaves the button held; a mouse lets it go.
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(grid->OpenEditor(), nullptr);

    QSignalSpy spy(&dialog, &OutOfRangeDialog::closeRequested);
    auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("1"));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), QStringLiteral("确定"));
    QTest::mouseClick(ok, Qt::LeftButton);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    dialog.close();
    // One request each from the OK button, Escape and close(). None of them hides the dialog,
    // since closing is left to whoever listens to the signal.
    EXPECT_EQ(spy.count(), 3);
    EXPECT_TRUE(dialog.isVisible());

    // New messages replace the old ones in the same grid, so the pointer taken above stays usable
    // and two rows shrink to one.
    dialog.UpdateMessages({u"only"});
    EXPECT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->CellText(0, 0), QStringLiteral("only"));
}

}  // namespace

// The common widgets as a user drives them: typed characters, resizes,
// mouse presses.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "ui/widgets/hold_button.h"
#include "ui/widgets/number_edit.h"
#include "ui/widgets/page_base.h"

namespace {

// Types the keys one by one, as a user would.
void Type(QWidget* w, const QString& keys) {
    for (const QChar c : keys) {
        QTest::keyClick(w, c.toLatin1());
    }
}

TEST(ShellNumEditF, SetValueShowsTheDecimalsSeenSoFar) {
    NumberEditF e;
    const std::pair<float, const char*> steps[] = {
        {3.0F, "3"}, {12.5F, "12.5"}, {3.0F, "3.0"}, {2.25F, "2.25"}, {3.0F, "3.00"}};
    for (const auto& [value, shown] : steps) {
        EXPECT_TRUE(e.SetValue(value));
        EXPECT_EQ(e.text(), QString::fromLatin1(shown));
    }
    e.SetRange(0.0F, 10.0F);
    EXPECT_FALSE(e.SetValue(11.0F));
    EXPECT_EQ(e.text(), QStringLiteral("3.00"));
}

struct FloatTypingCase {
    const char* start;     // text before typing
    bool selectAll;        // the whole text selected first
    const char* keys;      // typed characters
    const char* expected;  // text afterwards
    bool selectedAfter;    // the whole text selected afterwards (a rejection)
};

TEST(ShellNumEditF, TypedCharactersKeepTheTextOneNumberInRange) {
    const FloatTypingCase cases[] = {
        {"1.5", false, "a", "1.5", true},      // a letter restores and selects
        {"1.5", true, "7", "7", false},        // typing over a selection
        {"1.5", false, " ", "1.5", false},     // spaces are dropped
        {"1.5", false, "25", "1.525", false},  // digits go on
        {"5", false, "-", "5", true},          // a minus cannot follow digits
        {"12", false, "\b\b", "1", true},      // the last character cannot be deleted
        {"1", false, "e", "1", true},          // an unfinished exponent is not a number
    };
    for (const auto& c : cases) {
        NumberEditF e;
        e.SetRange(-100.0F, 100.0F);
        e.setText(QString::fromLatin1(c.start));
        e.setCursorPosition(static_cast<int>(e.text().size()));
        if (c.selectAll) {
            e.selectAll();
        }
        for (const char* k = c.keys; *k != '\0'; ++k) {
            if (*k == '\b') {
                QTest::keyClick(&e, Qt::Key_Backspace);
            } else {
                QTest::keyClick(&e, *k);
            }
        }
        EXPECT_EQ(e.text(), QString::fromLatin1(c.expected)) << c.start << " + " << c.keys;
        EXPECT_EQ(e.hasSelectedText() && e.selectedText() == e.text(), c.selectedAfter)
            << c.start << " + " << c.keys;
    }
}

TEST(ShellNumEditF, MinusInFrontOfDigitsAndRangeLimits) {
    NumberEditF e;
    e.SetRange(-50.0F, 50.0F);
    e.setText(QStringLiteral("5"));
    e.setCursorPosition(0);
    QTest::keyClick(&e, '-');
    EXPECT_EQ(e.text(), QStringLiteral("-5"));
    e.setCursorPosition(2);
    QTest::keyClick(&e, '0');  // -50 is still inside
    EXPECT_EQ(e.text(), QStringLiteral("-50"));
    QTest::keyClick(&e, '0');  // -500 is not
    EXPECT_EQ(e.text(), QStringLiteral("-50"));
    EXPECT_FLOAT_EQ(e.GetValue(), -50.0F);
}

TEST(ShellNumEditF, TypedDecimalsRaiseTheShownDecimals) {
    NumberEditF e;
    e.setText(QStringLiteral("1"));
    e.setCursorPosition(1);
    Type(&e, QStringLiteral(".25"));
    EXPECT_EQ(e.Decimals(), 2);
    EXPECT_TRUE(e.SetValue(4.0F));
    EXPECT_EQ(e.text(), QStringLiteral("4.00"));
}

TEST(ShellNumEditF, PasteIsCheckedLikeTyping) {
    NumberEditF e;
    e.SetRange(0.0F, 10.0F);
    e.setText(QStringLiteral("2"));
    e.selectAll();
    e.copy();  // "2" on the clipboard
    e.setText(QStringLiteral("5"));
    e.setCursorPosition(1);
    QTest::keyClick(&e, Qt::Key_V, Qt::ControlModifier);  // "52" is out of range
    EXPECT_EQ(e.text(), QStringLiteral("5"));
}

TEST(ShellNumEditI, OnlyDigitsAndBackspaceAreTyped) {
    NumberEditI e;
    EXPECT_EQ(e.GetRange(), std::make_pair(0, 512));
    EXPECT_FALSE(e.SetValue(600));  // outside the default range: text stays
    EXPECT_TRUE(e.text().isEmpty());
    Type(&e, QStringLiteral("600"));  // typed digits are not range-checked
    EXPECT_EQ(e.text(), QStringLiteral("600"));
    EXPECT_EQ(e.GetValue(), 600);

    e.SetRange(-1000, 1000);
    QTest::keyClick(&e, Qt::Key_Backspace);
    EXPECT_EQ(e.text(), QStringLiteral("60"));
    e.setCursorPosition(0);
    QTest::keyClick(&e, '-');  // restores the value and selects it
    EXPECT_EQ(e.text(), QStringLiteral("60"));
    EXPECT_EQ(e.selectedText(), QStringLiteral("60"));
    e.setCursorPosition(2);
    QTest::keyClick(&e, ' ');
    EXPECT_EQ(e.text(), QStringLiteral("60"));
    QTest::keyClick(&e, Qt::Key_V, Qt::ControlModifier);  // paste is refused too
    EXPECT_EQ(e.text(), QStringLiteral("60"));
    EXPECT_EQ(e.selectedText(), QStringLiteral("60"));
}

class TestPage : public PageBase {
public:
    TestPage() {
        SetDesignSize(420, 273);
        SetFullScreenStart(false);
        AddControl(new QLabel(this), 1001, 194, 10, 21, 13);
        AddControl(new QPushButton(this), 1002, 7, 200, 100, 50);
        AddLayout(1003, 1, 1, 10, 10);        // no such control: skipped
        AddLayout(1002, 0, 0, 1, 1, 6, 101);  // share above 100: skipped
    }
    QRect Geometry(int id) const { return Control(id)->geometry(); }
};

TEST(ShellLxDialog, ReLayoutStartsFromTheTableEveryTime) {
    TestPage page;
    page.resize(840, 546);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    EXPECT_EQ(page.Geometry(1001), QRect(388, 20, 42, 26));
    const QRect big2 = page.Geometry(1002);

    // Odd sizes that round, back and forth, and a minimise: no drift.
    for (const QSize s : {QSize(421, 274), QSize(1111, 777), QSize(433, 290)}) {
        page.resize(s);
    }
    page.showMinimized();
    page.showNormal();
    page.resize(420, 273);
    EXPECT_EQ(page.Geometry(1001), QRect(194, 10, 21, 13));
    EXPECT_EQ(page.Geometry(1002), QRect(7, 200, 100, 50));
    EXPECT_EQ(page.ClientSize(), QSize(420, 273));
    page.resize(840, 546);
    EXPECT_EQ(page.Geometry(1002), big2);
}

TEST(ShellMybutton, PressAndReleaseAreReportedAlsoOffTheButton) {
    QWidget parent;
    parent.resize(300, 200);
    auto* b = new HoldButton(QStringLiteral("JOG+"), &parent);
    b->setGeometry(10, 10, 80, 30);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));

    QStringList order;
    QObject::connect(b, &HoldButton::ButtonPressed, [&](HoldButton* who) {
        EXPECT_EQ(who, b);
        order << QStringLiteral("press");
    });
    QObject::connect(b, &HoldButton::ButtonReleased, [&](HoldButton* who) {
        EXPECT_EQ(who, b);
        order << QStringLiteral("release");
    });

    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(order, (QStringList{"press", "release"}));

    // Dragged off before the release: the release still comes, once.
    order.clear();
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(b, QPoint(200, 150));
    EXPECT_EQ(order, (QStringList{"press"}));
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(200, 150));
    EXPECT_EQ(order, (QStringList{"press", "release"}));

    // A right click is not a press.
    order.clear();
    QTest::mouseClick(b, Qt::RightButton);
    EXPECT_TRUE(order.isEmpty());

    // Hidden while held (a tab switch by keyboard): the release is reported.
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
    b->hide();
    EXPECT_EQ(order, (QStringList{"press", "release"}));
}

}  // namespace

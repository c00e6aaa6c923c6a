// The common widgets as a user drives them: typed characters, resizes,
// mouse presses.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <functional>
#include <memory>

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

// Every way an edit reaches a field besides a typed character.
struct EditPathCase {
    const char* name;
    bool integer;       // NumberEditI, else NumberEditF
    const char* start;  // text before the edit, cursor at its end
    std::function<void(QLineEdit&)> edit;
    const char* expected;
};

void SelectAllAndPress(QLineEdit& e, Qt::Key key, Qt::KeyboardModifiers mods = {}) {
    e.selectAll();
    QTest::keyClick(&e, key, mods);
}

// The fields with their drop handler reachable: a drop event sent from here
// would need the drag manager's enter and move first.
template <class Edit>
class Droppable : public Edit {
public:
    void Drop(QDropEvent* event) { this->dropEvent(event); }
};

void Drop(QLineEdit& e, const QString& text) {
    QMimeData mime;
    mime.setText(text);
    QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    if (auto* f = dynamic_cast<Droppable<NumberEditF>*>(&e)) {
        f->Drop(&drop);
    } else if (auto* i = dynamic_cast<Droppable<NumberEditI>*>(&e)) {
        i->Drop(&drop);
    }
    ASSERT_TRUE(drop.isAccepted());
}

void Commit(QLineEdit& e, const QString& text) {
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(&e, &commit);
}

void PasteWord(QLineEdit& e, bool byKeys) {
    QApplication::clipboard()->setText(QStringLiteral("abc"));
    if (byKeys) {
        QTest::keyClick(&e, Qt::Key_V, Qt::ControlModifier);
    } else {
        e.paste();  // as the context menu's Paste does
    }
}

TEST(ShellNumEdit, NoEditPathLeavesATextThatIsNotANumber) {
    const EditPathCase cases[] = {
        {"F: Delete over the selection", false, "50",
         [](QLineEdit& e) { SelectAllAndPress(e, Qt::Key_Delete); }, "50"},
        {"I: Delete over the selection", true, "50",
         [](QLineEdit& e) { SelectAllAndPress(e, Qt::Key_Delete); }, "50"},
        {"I: Backspace over the selection", true, "50",
         [](QLineEdit& e) { SelectAllAndPress(e, Qt::Key_Backspace); }, "50"},
        {"I: Backspace over the last digit", true, "7",
         [](QLineEdit& e) { QTest::keyClick(&e, Qt::Key_Backspace); }, "7"},
        {"F: Ctrl+X", false, "50",
         [](QLineEdit& e) { SelectAllAndPress(e, Qt::Key_X, Qt::ControlModifier); }, "50"},
        {"F: cut from the menu", false, "50",
         [](QLineEdit& e) {
             e.selectAll();
             e.cut();
         },
         "50"},
        {"I: cut from the menu", true, "50",
         [](QLineEdit& e) {
             e.selectAll();
             e.cut();
         },
         "50"},
        {"F: Ctrl+V of a word", false, "50", [](QLineEdit& e) { PasteWord(e, true); }, "50"},
        {"F: paste from the menu", false, "50", [](QLineEdit& e) { PasteWord(e, false); }, "50"},
        {"I: paste from the menu", true, "50", [](QLineEdit& e) { PasteWord(e, false); }, "50"},
        {"F: drop of a word", false, "50", [](QLineEdit& e) { Drop(e, QStringLiteral("x")); },
         "50"},
        {"I: drop of a word", true, "50", [](QLineEdit& e) { Drop(e, QStringLiteral("5a")); },
         "50"},
        {"F: input method commits a full stop", false, "50",
         [](QLineEdit& e) { Commit(e, QStringLiteral("。")); }, "50"},
        {"I: input method commits a letter", true, "50",
         [](QLineEdit& e) { Commit(e, QStringLiteral("a")); }, "50"},
        // Edits that leave a number are let through.
        {"F: drop of digits", false, "50", [](QLineEdit& e) { Drop(e, QStringLiteral("1")); },
         "150"},
        {"F: input method commits a digit", false, "50",
         [](QLineEdit& e) { Commit(e, QStringLiteral("7")); }, "507"},
        {"I: Delete of one digit", true, "50",
         [](QLineEdit& e) {
             e.setCursorPosition(0);
             QTest::keyClick(&e, Qt::Key_Delete);
         },
         "0"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<QLineEdit> e;
        if (c.integer) {
            e = std::make_unique<Droppable<NumberEditI>>();
        } else {
            e = std::make_unique<Droppable<NumberEditF>>();
        }
        e->setText(QString::fromLatin1(c.start));
        e->setCursorPosition(static_cast<int>(e->text().size()));
        c.edit(*e);
        EXPECT_EQ(e->text(), QString::fromLatin1(c.expected)) << c.name;
    }
}

TEST(ShellNumEdit, KeysQueuedBehindARejectedCharacterAreDropped) {
    for (const bool integer : {false, true}) {
        std::unique_ptr<QLineEdit> e;
        if (integer) {
            e = std::make_unique<NumberEditI>();
        } else {
            e = std::make_unique<NumberEditF>();
        }
        e->setText(QStringLiteral("15"));
        e->setCursorPosition(2);
        // Typed quickly: "x" is refused, and "7" was meant to follow "15x", not to
        // replace the whole text the refusal selected.
        QCoreApplication::postEvent(
            e.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x"));
        QCoreApplication::postEvent(
            e.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, "7"));
        QCoreApplication::processEvents();
        EXPECT_EQ(e->text(), QStringLiteral("15")) << integer;
        // Keys typed after the queue was drained act as usual.
        QCoreApplication::processEvents();
        e->setCursorPosition(2);
        QTest::keyClick(e.get(), '3');
        EXPECT_EQ(e->text(), QStringLiteral("153")) << integer;
    }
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

    // Dragged off before the release: the release still comes, once. The
    // events go to the window as the platform delivers them, so the release
    // over the parent reaches the button only through the press's mouse grab.
    order.clear();
    QWindow* window = parent.windowHandle();
    ASSERT_NE(window, nullptr);
    const QPoint onButton = b->mapTo(&parent, QPoint(5, 5));
    QTest::mousePress(window, Qt::LeftButton, {}, onButton);
    QTest::mouseMove(window, QPoint(200, 150));
    EXPECT_EQ(order, (QStringList{"press"}));
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(200, 150));
    EXPECT_EQ(order, (QStringList{"press", "release"}));
    EXPECT_FALSE(b->IsHeld());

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

// The Qt message boxes: a box asking what an open box already asks is not
// stacked on top of it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "ui/widgets/prompter.h"

namespace {

// The message box open now, if any.
QMessageBox* OpenBox() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

TEST(WidgetsPrompter, TheSameBoxIsNotStackedOnAnOpenOne) {
    QtPrompter qt;
    Prompter& prompter = qt;
    int boxesSeen = 0;
    PromptResult second = PromptResult::Ok;
    PromptResult other = PromptResult::Ok;
    bool nestedDone = false;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(QTest::qWaitFor([] { return OpenBox() != nullptr; }, 10000));
        ++boxesSeen;
        // Asked again while the first is open: answered at once, as closed.
        second = prompter.Message(QStringLiteral("配置错误"), QStringLiteral("Error"),
                                  PromptIcon::Error, PromptButtons::OkCancel);
        // Another text is a box of its own.
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(QTest::qWaitFor(
                [] { return OpenBox() != nullptr && OpenBox()->text() == QStringLiteral("别的"); },
                10000));
            OpenBox()->button(QMessageBox::Ok)->click();
        });
        other = prompter.Message(QStringLiteral("别的"));
        nestedDone = true;
        ASSERT_TRUE(QTest::qWaitFor([] { return OpenBox() != nullptr; }, 10000));
        OpenBox()->button(QMessageBox::Ok)->click();
    });
    const PromptResult first = prompter.Message(QStringLiteral("配置错误"), QStringLiteral("Error"),
                                                PromptIcon::Error, PromptButtons::OkCancel);
    EXPECT_TRUE(nestedDone);
    EXPECT_EQ(boxesSeen, 1);
    EXPECT_EQ(first, PromptResult::Ok);
    EXPECT_EQ(second, PromptResult::Cancel);
    EXPECT_EQ(other, PromptResult::Ok);
    // Once closed, the same box may be shown again.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(QTest::qWaitFor([] { return OpenBox() != nullptr; }, 10000));
        OpenBox()->button(QMessageBox::Cancel)->click();
    });
    EXPECT_EQ(prompter.Message(QStringLiteral("配置错误"), QStringLiteral("Error"),
                               PromptIcon::Error, PromptButtons::OkCancel),
              PromptResult::Cancel);
}

TEST(WidgetsPrompter, CancelIsTheDefaultWhereAskedFor) {
    QtPrompter qt;
    Prompter& prompter = qt;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(QTest::qWaitFor([] { return OpenBox() != nullptr; }, 10000));
        QMessageBox* box = OpenBox();
        EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()),
                  box->button(QMessageBox::Cancel));
        QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_EQ(prompter.Message(QStringLiteral("导入?"), QString(), PromptIcon::Warning,
                               PromptButtons::OkCancelDefaultCancel),
              PromptResult::Cancel);
}

}  // namespace

// The Qt message boxes: a box asking what an open box already asks is not
// stacked on top of it; a box with another text is.
//
// A box runs its own loop, so what happens while it is open (a poll's or a
// click's answer asking again) is done by timers inside that loop. Boxes are
// found by their text, never by their order among the windows, which Qt does
// not keep; and a watchdog closes whatever is left open, so a failed wait
// ends the test instead of leaving a modal loop nobody answers.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "ui/widgets/prompter.h"

namespace {

constexpr int kTimeoutMs = 30000;

const QString kSame = QStringLiteral("配置文件中P4组参数读取失败!");
const QString kCaption = QStringLiteral("Error");
const QString kOther = QStringLiteral("地址403写入失败");

// The message boxes open now that show `text`.
QList<QMessageBox*> BoxesSaying(const QString& text) {
    QList<QMessageBox*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box != nullptr && box->isVisible() && box->text() == text) {
            boxes.append(box);
        }
    }
    return boxes;
}

bool WaitForBox(const QString& text) {
    return QTest::qWaitFor([&] { return !BoxesSaying(text).isEmpty(); }, kTimeoutMs);
}

// Closes every open box as its close button would, after the test's own
// waits have long given up.
class Watchdog {
public:
    Watchdog() {
        timer_.setInterval(3 * kTimeoutMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            fired_ = true;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) {
                    box->reject();
                }
            }
        });
        timer_.start();
    }
    bool Fired() const { return fired_; }

private:
    QTimer timer_;
    bool fired_ = false;
};

void Click(QMessageBox* box, QMessageBox::StandardButton which) {
    box->button(which)->click();
}

TEST(WidgetsPrompter, AnOpenBoxIsNotStackedAgainWhileOtherTextsStillShow) {
    QtPrompter qt;
    Prompter& prompter = qt;
    const Watchdog watchdog;
    bool firstSeen = false;
    int mostSameAtOnce = 0;
    bool sameStillOpenBesideOther = false;
    PromptResult repeated = PromptResult::Ok;
    PromptResult other = PromptResult::Cancel;

    // Runs in the first box's loop, where a poll's answer or a click's would.
    QTimer::singleShot(0, [&] {
        firstSeen = WaitForBox(kSame);
        if (!firstSeen) {
            return;
        }
        QMessageBox* const firstBox = BoxesSaying(kSame).front();
        // Were the repeated question a box of its own, this would run in its
        // loop and see two; otherwise it runs later in the first box's loop.
        QTimer::singleShot(0, [&, firstBox] {
            const QList<QMessageBox*> same = BoxesSaying(kSame);
            mostSameAtOnce = std::max(mostSameAtOnce, static_cast<int>(same.size()));
            for (QMessageBox* box : same) {
                if (box != firstBox) {
                    box->reject();
                }
            }
        });
        // A failing poll and a failing click: the same text, the same caption.
        repeated = prompter.Message(kSame, kCaption, PromptIcon::Error, PromptButtons::OkCancel);
        mostSameAtOnce = std::max(mostSameAtOnce, static_cast<int>(BoxesSaying(kSame).size()));

        // Another text is a box of its own, on top of the first.
        QTimer::singleShot(0, [&] {
            if (WaitForBox(kOther)) {
                sameStillOpenBesideOther = BoxesSaying(kSame).size() == 1;
                Click(BoxesSaying(kOther).front(), QMessageBox::Ok);
            }
        });
        other = prompter.Message(kOther, kCaption, PromptIcon::Error, PromptButtons::Ok);

        if (WaitForBox(kSame)) {
            Click(BoxesSaying(kSame).front(), QMessageBox::Ok);
        }
    });
    const PromptResult first =
        prompter.Message(kSame, kCaption, PromptIcon::Error, PromptButtons::OkCancel);
    ASSERT_TRUE(firstSeen);
    EXPECT_FALSE(watchdog.Fired());
    EXPECT_EQ(mostSameAtOnce, 1) << "the same box was stacked";
    EXPECT_EQ(repeated, PromptResult::Cancel) << "answered at once, as closed";
    EXPECT_EQ(first, PromptResult::Ok) << "the open box keeps its own answer";
    EXPECT_TRUE(sameStillOpenBesideOther);
    EXPECT_EQ(other, PromptResult::Ok);

    // Once closed, the same box is shown again.
    bool shownAgain = false;
    QTimer::singleShot(0, [&] {
        shownAgain = WaitForBox(kSame);
        if (shownAgain) {
            Click(BoxesSaying(kSame).front(), QMessageBox::Cancel);
        }
    });
    EXPECT_EQ(prompter.Message(kSame, kCaption, PromptIcon::Error, PromptButtons::OkCancel),
              PromptResult::Cancel);
    EXPECT_TRUE(shownAgain);
    EXPECT_FALSE(watchdog.Fired());
}

// The same text under another caption is another box.
TEST(WidgetsPrompter, TheSameTextUnderAnotherCaptionIsAnotherBox) {
    QtPrompter qt;
    Prompter& prompter = qt;
    const Watchdog watchdog;
    int shownAtOnce = 0;
    QTimer::singleShot(0, [&] {
        if (!WaitForBox(kSame)) {
            return;
        }
        QTimer::singleShot(0, [&] {
            if (QTest::qWaitFor([] { return BoxesSaying(kSame).size() == 2; }, kTimeoutMs)) {
                shownAtOnce = 2;
            }
            for (QMessageBox* box : BoxesSaying(kSame)) {
                if (box->windowTitle() == QStringLiteral("通讯异常")) {
                    Click(box, QMessageBox::Ok);
                }
            }
        });
        prompter.Message(kSame, QStringLiteral("通讯异常"), PromptIcon::Error, PromptButtons::Ok);
        if (WaitForBox(kSame)) {
            Click(BoxesSaying(kSame).front(), QMessageBox::Ok);
        }
    });
    prompter.Message(kSame, kCaption, PromptIcon::Error, PromptButtons::Ok);
    EXPECT_EQ(shownAtOnce, 2);
    EXPECT_FALSE(watchdog.Fired());
}

TEST(WidgetsPrompter, CancelIsTheDefaultWhereAskedFor) {
    QtPrompter qt;
    Prompter& prompter = qt;
    const Watchdog watchdog;
    const QString question = QStringLiteral("导入其余参数?");
    bool cancelIsDefault = false;
    QTimer::singleShot(0, [&] {
        if (!WaitForBox(question)) {
            return;
        }
        QMessageBox* box = BoxesSaying(question).front();
        cancelIsDefault =
            static_cast<QAbstractButton*>(box->defaultButton()) == box->button(QMessageBox::Cancel);
        QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_EQ(prompter.Message(question, QString(), PromptIcon::Warning,
                               PromptButtons::OkCancelDefaultCancel),
              PromptResult::Cancel);
    EXPECT_TRUE(cancelIsDefault);
    EXPECT_FALSE(watchdog.Fired());
}

}  // namespace

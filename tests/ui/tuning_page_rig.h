#pragma once
// A tuning page shown and connected to a simulated drive, with the user's way
// of entering a field: type it, then leave it (the pages write on leaving).

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QSize>
#include <memory>

#include "link_settle.h"
#include "support/status_sim_rig.h"
#include "ui/widgets/recording_prompter.h"

template <class Page>
class TuningPageTest : public ::testing::Test {
protected:
    explicit TuningPageTest(QSize size) : size_(size) {}

    void SetUp() override {
        rig_ = std::make_unique<StatusSimRig>();
        ASSERT_TRUE(rig_->Connect());
        page_ = std::make_unique<Page>();
        page_->resize(size_);
        page_->show();
    }
    void TearDown() override {
        page_.reset();
        rig_.reset();
    }
    sim::SimDrive& drive() { return rig_->drive(); }
    QLineEdit* Edit(int id) { return page_->template ControlAs<QLineEdit>(id); }
    void Enter(int id, const QString& text) {
        FocusIn(id);
        Edit(id)->setText(text);
        FocusOut(id);
    }
    void FocusIn(int id) {
        QFocusEvent enter(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(Edit(id), &enter);
    }
    // The field's write (or read) runs on the link; this waits for its answer.
    void FocusOut(int id) {
        QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(Edit(id), &leave);
        SettleSender(page_.get());
    }

    RecordingPrompter prompts_;
    std::unique_ptr<StatusSimRig> rig_;
    std::unique_ptr<Page> page_;

private:
    QSize size_;
};

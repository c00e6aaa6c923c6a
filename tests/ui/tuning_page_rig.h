#pragma once
// A tuning page shown and connected to a simulated drive, with the user's way
// of entering a field: type it, then leave it (the pages write on leaving).

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QSize>
#include <memory>

#include "config/read_cfg_file.h"
#include "drive/app/kelvara_app.h"
#include "link_settle.h"
#include "support/status_sim_rig.h"
#include "ui/widgets/recording_prompter.h"

// Parameter rows P1-55..P1-60 with the limits of the notch registers: the
// spectrum page's assistant writes only within limits the configuration gives.
inline void GiveNotchRows(CReadCfgFile& cfg) {
    auto& group1 = cfg.parameterTables[1];
    while (group1.size() < 61) {
        group1.emplace_back();
    }
    const struct {
        int row;
        const char16_t* min;
        const char16_t* max;
    } rows[] = {{55, u"0", u"1"}, {56, u"50", u"5000"}, {57, u"0", u"100"},
                {58, u"0", u"1"}, {59, u"50", u"5000"}, {60, u"0", u"100"}};
    for (const auto& r : rows) {
        auto& columns = group1[static_cast<std::size_t>(r.row)].columns;
        columns[6] = r.min;
        columns[7] = r.max;
    }
}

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

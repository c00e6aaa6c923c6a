#pragma once
// The waveform page against the simulated drive, for the page's widget tests:
// a drive on a pseudo-terminal, the link open at 115200 bit/s, a small
// configuration of recordable variables and JOG rows, and a recording prompter.

#include <gtest/gtest.h>
#include <chrono>

#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>

#include "drive/app/kelvara_app.h"
#include "graph/push_graph.h"
#include "link/modbus_link.h"
#include "link_settle.h"
#include "support/sim_fixture.h"
#include "ui/waveform/waveform_page.h"
#include "ui/widgets/number_edit.h"
#include "ui/widgets/recording_prompter.h"

namespace waveform_test {

// Rows of the recordable variables used by the tests.
enum Row { kSpeed, kCounter, kPosition, kBadType, kOff, kCurrent, kVoltage };

inline CReadCfgFile TestCfg() {
    CReadCfgFile cfg;
    const char16_t* vars[][3] = {
        {u"INT16S", u"2048", u"速度"},  {u"UINT16S", u"4200", u"计数"},
        {u"INT32S", u"2049", u"位置"},  {u"FLOAT", u"2052", u"浮点"},
        {u"UINT16S", u"0", u"关闭"},    {u"INT16S", u"2051", u"电流"},
        {u"UINT16S", u"2052", u"电压"},
    };
    for (auto& v : vars) {
        CReadCfgFile::_Waveform_Monitoring_Parameter_Table r;
        r.columns = {v[0], v[1], v[2], u"", u"", u""};
        cfg.waveformVariables.push_back(r);
    }
    const char16_t* jog[][4] = {
        {u"5", u"", u"0", u"3000"}, {u"6", u"", u"0", u"10000"}, {u"7", u"", u"10", u"9000"}};
    for (auto& j : jog) {
        CReadCfgFile::_JOGMode_DEBUG r;
        r.columns = {j[0], j[1], j[2], j[3]};
        cfg.jogParameters.push_back(r);
    }
    cfg.showScreenTexts.assign(70, u"");
    cfg.showScreenTexts[68] = u"伺服未连接!";
    return cfg;
}

inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 20000) {
    return QTest::qWaitFor(condition, timeoutMs);
}

class WaveformPageTest : public testing::Test {
protected:
    explicit WaveformPageTest(int wireBaud = 0) : wireBaud_(wireBaud) {}

    void SetUp() override {
        sim::SimOptions options;
        options.config = DriveConfig();
        options.wireBaud = wireBaud_;
        fixture_ = std::make_unique<SimFixture>(options);
        ASSERT_TRUE(fixture_->started());
        CKelvaraApp& app = theApp();
        app.cfg = TestCfg();
        LinkOpenError error = LinkOpenError::None;
        app.SwapLink(OpenLink(fixture_->path(), 115200, 1, &error));
        ASSERT_NE(app.modbusCtx, nullptr);
        app.connected = 1;
        app.commError = 0;
        app.baudRate = 115200;
        app.paramCount = {20, 20, 0, 0, 0};
        page_ = std::make_unique<WaveformPage>();
        page_->resize(848, 584);
        page_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page_.get()));
        page_->EnterPage();
    }

    void TearDown() override {
        page_.reset();
        CKelvaraApp& app = theApp();
        app.connected = 0;
        // On the link's thread: a poll of the page just gone may still run.
        app.SwapLink(nullptr);
        app.cfg = CReadCfgFile{};
    }

    // The simulated drive's own tables, judged by the drive at every write.
    virtual sim::SimConfig DriveConfig() const { return SimFixture::TestConfig(); }

    sim::SimDrive& drive() { return fixture_->sim(); }
    WaveformPage& page() { return *page_; }
    PushGraph& graph() { return *page_->Graph(); }

    QPushButton* Button(int id) { return page_->ControlAs<QPushButton>(id); }
    void Click(int id) {
        QPushButton* b = Button(id);
        ASSERT_NE(b, nullptr) << id;
        b->click();
        SettleLink();  // a start's set-up and a stop go to the drive on the link
    }
    void Select(int channel, int row) {
        QComboBox* c = page_->ControlAs<QComboBox>(WaveformPage::kComboIds[channel]);
        c->setCurrentIndex(row);
        emit c->activated(row);
    }
    // Replaces an edit's text as typing would, so its handler runs.
    void Type(int id, const QString& text) {
        auto* e = page_->ControlAs<NumberEditI>(id);
        e->setText(text);
        emit e->textEdited(text);
    }
    QString Text(int id) { return page_->ControlAs<NumberEditI>(id)->text(); }
    bool Enabled(int id) { return page_->Control(id)->isEnabled(); }

    // Writes that reached the drive with function code `function`.
    std::vector<std::vector<std::uint8_t>> Requests(std::uint8_t function) {
        std::vector<std::vector<std::uint8_t>> out;
        for (const auto& r : drive().Requests()) {
            if (r.bytes.size() > 1 && r.bytes[1] == function) {
                out.push_back(r.bytes);
            }
        }
        return out;
    }

    RecordingPrompter prompts_;
    int wireBaud_ = 0;
    std::unique_ptr<SimFixture> fixture_;
    std::unique_ptr<WaveformPage> page_;
};

}  // namespace waveform_test

// A disconnect asked for while a long user command runs on the link: the
// command stops before its next request and says how far it got, as a failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drive/app/kelvara_app.h"
#include "drive/params/param_commands.h"
#include "drive/params/param_write.h"
#include "link/modbus_link.h"
#include "link/rtu_frame.h"

namespace {

// A drive that takes every write (06 is echoed) and reads zeros (03). Each
// request written is counted; `afterWrite` sees the count, so a test can ask
// for the disconnect while a given request is on the line.
class AnsweringLine : public ByteLine {
public:
    explicit AnsweringLine(std::function<void(int)> afterWrite)
        : afterWrite_(std::move(afterWrite)) {}
    long Read(std::uint8_t* dest, std::size_t max, std::chrono::microseconds) override {
        const std::size_t n = std::min(max, reply_.size());
        std::copy_n(reply_.begin(), n, dest);
        reply_.erase(reply_.begin(), reply_.begin() + static_cast<long>(n));
        return static_cast<long>(n);
    }
    bool Write(const std::uint8_t* data, std::size_t length, std::chrono::milliseconds) override {
        const std::vector<std::uint8_t> request(data, data + length);
        reply_.clear();
        if (request.size() >= 8 && request[1] == 0x06) {
            reply_ = request;
        } else if (request.size() >= 8 && request[1] == 0x03) {
            const int n = request[5];
            reply_ = {request[0], 0x03, static_cast<std::uint8_t>(2 * n)};
            reply_.resize(reply_.size() + static_cast<std::size_t>(2 * n), 0);
            rtu::AppendCrc(reply_);
        }
        afterWrite_(++writes_);
        return true;
    }
    bool WaitInput(std::chrono::milliseconds) override { return !reply_.empty(); }
    void FlushInput() override { reply_.clear(); }
    bool Lost() override { return false; }

private:
    std::function<void(int)> afterWrite_;
    std::vector<std::uint8_t> reply_;
    int writes_ = 0;
};

class DisconnectStopTest : public ::testing::Test {
protected:
    // The disconnect is asked for while request `n` (from 1) is on the line.
    void OpenLine(int disconnectAt) {
        auto* port = new LinkPort;
        port->line = std::make_unique<AnsweringLine>([this, disconnectAt](int n) {
            requests = n;
            if (n == disconnectAt) {
                app.connected = 0;
            }
        });
        port->station = 1;
        app.modbusCtx = port;
        app.connected = 1;
    }
    void TearDown() override { CloseLink(app.modbusCtx); }

    CKelvaraApp app;
    int requests = 0;
};

TEST_F(DisconnectStopTest, CamBlockWriteStopsBeforeTheNextWordAndSaysWhich) {
    OpenLine(3);
    const std::vector<std::uint16_t> words(40, 7);
    std::u16string message;
    EXPECT_FALSE(app.WriteRegisterBlock(1000, words, message));
    EXPECT_EQ(requests, 3);
    EXPECT_EQ(message, u"已断开伺服，写入停在第4个字（地址1003）之前，前3个字已写入。");
}

TEST_F(DisconnectStopTest, ImportStopsBeforeTheNextRowAndSaysWhich) {
    app.paramCount = {10, 10, 10, 10, 10};
    ParameterGroupValues values;
    for (auto& g : values) {
        g.assign(10, 1);
    }
    std::u16string error;
    int failedGroup = -1;
    // P0 is written (10 requests) and read back (1), then P1 from its last
    // row down: the disconnect comes while P1-07 is written.
    OpenLine(14);
    EXPECT_FALSE(ImportParameterGroups(app, values, error, &failedGroup, nullptr));
    EXPECT_EQ(requests, 14);
    EXPECT_EQ(failedGroup, 1);
    EXPECT_EQ(error, u",已断开伺服，写入停在P1-06（地址106）之前");
}

TEST_F(DisconnectStopTest, ChosenRowsWriteStopsAsAFailure) {
    OpenLine(2);  // the first row's write; its read-back still goes
    WritePlan plan;
    for (int row = 9; row >= 5; --row) {
        plan.writes.push_back({{1, row}, 3});
    }
    const WriteOutcome out = WritePlannedRows(app, plan);
    EXPECT_FALSE(out.ok);
    EXPECT_TRUE(out.stopped);
    EXPECT_EQ(out.written, 1);
    EXPECT_EQ(out.failedRegister, 108);
    EXPECT_EQ(out.errorText, u",已断开伺服，写入停在P1-08（地址108）之前，已写入1个参数");
}

}  // namespace

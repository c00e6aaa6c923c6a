// The link against the simulated drive: every fault it can inject gives the
// documented result, and the link works again right afterwards.
#include <gtest/gtest.h>
#include <poll.h>

#include <future>
#include <vector>

#include "base/register_map.h"
#include "link/modbus_link.h"
#include "link_cli_run.h"
#include "support/sim_fixture.h"

namespace {

using namespace std::chrono_literals;

sim::SimOptions TestOptions() {
    sim::SimOptions options;
    options.config = SimFixture::TestConfig();
    options.station = 1;
    return options;
}

class LinkSim : public ::testing::Test {
protected:
    LinkSim() : fixture(TestOptions()) {}
    void SetUp() override {
        ASSERT_TRUE(fixture.started());
        Connect();
    }
    void TearDown() override { CloseLink(ctx); }
    void Connect() {
        LinkOpenError error = LinkOpenError::Other;
        ctx = OpenLink(fixture.path(), 115200, 1, &error);
        ASSERT_NE(ctx, nullptr) << static_cast<int>(error);
        // Generous for a loaded machine; no test here depends on its length.
        SetLinkTimeouts(ctx, kTestTimeoutMs, 500);
    }
    static constexpr int kTestTimeoutMs = 1000;
    // Waits until the drive's bytes are readable on our side, so a test about
    // stale input really has it on the line before the next request.
    void WaitForInput() { ASSERT_TRUE(ctx->line->WaitInput(std::chrono::seconds(5))); }
    // The link is healthy: a read gives what the drive holds.
    void ExpectWorking(int address) {
        std::uint16_t value = 0;
        int code = 0;
        const auto expected = static_cast<std::uint16_t>(address * 3 + 1);
        fixture.sim().SetHolding(address, expected);
        EXPECT_EQ(ReadRegistersEx(ctx, address, 1, &value, code), 1);
        EXPECT_EQ(value, expected);
    }

    SimFixture fixture;
    LinkPort* ctx = nullptr;
};

TEST_F(LinkSim, ParametersWriteAndReadBack) {
    int code = 0;
    EXPECT_EQ(WriteRegisterEx(ctx, 3, -42, code), 1);
    std::uint16_t values[20] = {};
    EXPECT_EQ(ReadRegistersEx(ctx, 0, 20, values, code), 20);
    EXPECT_EQ(static_cast<std::int16_t>(values[3]), -42);

    // Out of limits and read-only: the drive's own codes, with their texts.
    EXPECT_EQ(WriteRegisterEx(ctx, 3, 101, code), -1);
    EXPECT_EQ(code, 9);
    EXPECT_EQ(ExceptionCodeText(code), u"参数值超限");
    EXPECT_EQ(WriteRegisterEx(ctx, 1, 5, code), -1);
    EXPECT_EQ(code, 6);
    ExpectWorking(10);
}

TEST_F(LinkSim, EveryInjectedFaultGivesItsResultAndTheLinkRecovers) {
    struct Case {
        const char* what;
        void (*inject)(sim::SimDrive&);
        int code;  // the third byte as received, 0 when fewer than three
    };
    const Case cases[] = {
        {"dropped reply", [](sim::SimDrive& s) { s.DropReplies(1); }, 0},
        {"corrupt CRC", [](sim::SimDrive& s) { s.CorruptCrc(1); }, 4},
        {"truncated to 2", [](sim::SimDrive& s) { s.TruncateReplies(1, 2); }, 0},
        {"truncated to 5", [](sim::SimDrive& s) { s.TruncateReplies(1, 5); }, 4},
        {"other station", [](sim::SimDrive& s) { s.AnswerFromStation(1, 7); }, 4},
        {"exception for the register", [](sim::SimDrive& s) { s.ExceptionForRegister(101, 7); }, 7},
        {"exception for the function", [](sim::SimDrive& s) { s.ExceptionForFunction(3, 8); }, 8},
    };
    for (const auto& c : cases) {
        c.inject(fixture.sim());
        std::uint16_t values[2] = {};
        int code = -5;
        EXPECT_EQ(ReadRegistersEx(ctx, 100, 2, values, code), -1) << c.what;
        EXPECT_EQ(code, c.code) << c.what;
        fixture.sim().ClearFaults();
        ExpectWorking(102);
    }
}

TEST_F(LinkSim, EveryExceptionCodeArrivesWithItsText) {
    for (int c = 1; c <= 12; ++c) {
        fixture.sim().ExceptionForRegister(110, c);
        int code = 0;
        EXPECT_EQ(WriteRegisterEx(ctx, 110, 1, code), -1);
        EXPECT_EQ(code, c);
        EXPECT_EQ(ExceptionCodeText(code).empty(), c > 11) << c;
    }
    fixture.sim().ExceptionForRegister(110, 0);
    int code = 0;
    EXPECT_EQ(WriteRegisterEx(ctx, 110, 1, code), 1);
}

TEST_F(LinkSim, LateReplyAndGarbageDoNotAnswerTheNextRequest) {
    fixture.sim().SetHolding(100, 1111);
    fixture.sim().SetHolding(101, 2222);
    // Later than the time-out and the silence the failed request waits out,
    // so the answer is still on the line when the next request starts.
    fixture.sim().DelayReplies(1, 2500);
    std::uint16_t value = 0;
    int code = 0;
    EXPECT_EQ(ReadRegistersEx(ctx, 100, 1, &value, code), -1);
    EXPECT_EQ(code, 0);
    WaitForInput();  // the late answer to register 100 is on the line now
    EXPECT_EQ(ReadRegistersEx(ctx, 101, 1, &value, code), 1);
    EXPECT_EQ(value, 2222);

    fixture.sim().SendGarbage({0x01, 0x03, 0x02, 0x12, 0x34, 0x00, 0x00});
    WaitForInput();
    EXPECT_EQ(ReadRegistersEx(ctx, 100, 1, &value, code), 1);
    EXPECT_EQ(value, 1111);
}

TEST_F(LinkSim, SamplesArriveWholeAndInOrder) {
    const std::uint16_t setup[8] = {1, 1, regmap::kSimSampleCounter, 0, 0, 0, 0, 0};
    int code = 0;
    ASSERT_EQ(WriteSampleSetup(ctx, setup, code), 8);
    std::vector<std::uint16_t> all;
    std::uint16_t words[600];
    for (int i = 0; i < 200 && all.size() < 100; ++i) {
        int n = ReadSampleBlock(ctx, words, 540);
        ASSERT_GE(n, 0);
        ASSERT_LE(n, 540);
        all.insert(all.end(), words, words + n);
    }
    ASSERT_GE(all.size(), 2U);
    for (std::size_t i = 1; i < all.size(); ++i) {
        ASSERT_EQ(static_cast<std::uint16_t>(all[i - 1] + 1), all[i]) << "sample " << i;
    }
    EXPECT_EQ(WriteRegisterEx(ctx, regmap::kSampleSetup, 0, code), 1);

    fixture.sim().ExceptionForFunction(0x10, 6);
    code = 0;
    EXPECT_EQ(WriteSampleSetup(ctx, setup, code), -1);
    EXPECT_EQ(code, 6);
    fixture.sim().ExceptionForFunction(0x55, 4);
    EXPECT_EQ(ReadSampleBlock(ctx, words, 540), -1);
    fixture.sim().ClearFaults();
    ExpectWorking(5);
}

TEST_F(LinkSim, SpectrumIs512Words) {
    SetLinkTimeouts(ctx, 2 * kTestTimeoutMs, 2 * kTestTimeoutMs);
    std::vector<std::uint16_t> words(600);
    EXPECT_EQ(ReadSpectrumBlock(ctx, words.data(), 600), regmap::kSpectrumWords);
    EXPECT_EQ(ReadSpectrumBlock(ctx, words.data(), 511), -1);  // too small: refused
    fixture.sim().CorruptCrc(1);
    EXPECT_EQ(ReadSpectrumBlock(ctx, words.data(), 600), -1);
    fixture.sim().TruncateReplies(1, 300);
    EXPECT_EQ(ReadSpectrumBlock(ctx, words.data(), 600), -1);
    SetLinkTimeouts(ctx, kTestTimeoutMs, 500);
    ExpectWorking(7);
}

TEST_F(LinkSim, UnpluggedAdapterFailsFastUntilTheUserReconnects) {
    SetLinkTimeouts(ctx, 20000, 20000);  // a hang would show as a stuck request
    fixture.sim().CloseLine();
    std::uint16_t value = 0;
    int code = 0;
    // The line goes away asynchronously; once it is gone every request fails.
    bool gone = false;
    for (int i = 0; i < 500 && !gone; ++i) {
        auto call = std::async(std::launch::async,
                               [&] { return ReadRegistersEx(ctx, 0, 1, &value, code); });
        ASSERT_EQ(call.wait_for(30s), std::future_status::ready);
        gone = call.get() == -1;
    }
    ASSERT_TRUE(gone);
    for (int i = 0; i < 3; ++i) {
        auto call = std::async(std::launch::async,
                               [&] { return ReadRegistersEx(ctx, 0, 1, &value, code); });
        ASSERT_EQ(call.wait_for(10s), std::future_status::ready) << "request hung";
        EXPECT_EQ(call.get(), -1);
    }
    CloseLink(ctx);

    fixture.Restart();
    Connect();
    ExpectWorking(9);
}

TEST_F(LinkSim, KelvaractlReadsAndWritesTheDrive) {
    CloseLink(ctx);  // one program on the line at a time
    const std::string dev = fixture.path();
    const std::string slow = "--timeout=2000";  // a loaded machine answers late
    auto run = RunKelvaractl({"write", "3", "-3", "--device", dev, slow});
    EXPECT_EQ(run.status, 0) << run.err;
    run = RunKelvaractl({"--device", dev, "read", "2", "2", slow});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "2 " + std::to_string(fixture.sim().Holding(2)) + "\n3 65533\n");

    run = RunKelvaractl({"--device", dev, "write", "105", "5000", slow});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "地址105写入失败，失败代码:9, 代码解析:参数值超限\n");

    run = RunKelvaractl({"--device", dev, "fetch-spectrum", slow});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 256);
}

}  // namespace

namespace {

// The silence between a reply and the next request, seen from the drive: it
// cannot reply before it has a request's last byte, so the time from that byte
// to the next request's first byte is never shorter than the gap on the line.
class LinkSimGap : public ::testing::TestWithParam<std::pair<int, double>> {};

TEST_P(LinkSimGap, RequestsKeepTheGapAfterEachReply) {
    const auto [baud, minimumMs] = GetParam();
    SimFixture fixture(TestOptions());
    ASSERT_TRUE(fixture.started());
    LinkOpenError error = LinkOpenError::Other;
    LinkPort* ctx = OpenLink(fixture.path(), baud, 1, &error);
    ASSERT_NE(ctx, nullptr);
    SetLinkTimeouts(ctx, 1000, 500);
    fixture.sim().ClearRequests();
    std::uint16_t values[2];
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(ReadRegisters(ctx, 100, 2, values), 2);
    }
    CloseLink(ctx);
    auto requests = fixture.sim().Requests();
    ASSERT_EQ(requests.size(), 6U);
    for (std::size_t i = 1; i < requests.size(); ++i) {
        const double ms = std::chrono::duration<double, std::milli>(requests[i].firstByte -
                                                                    requests[i - 1].lastByte)
                              .count();
        EXPECT_GE(ms, minimumMs) << "request " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(LinkSimRates, LinkSimGap,
                         ::testing::Values(std::make_pair(4800, 8.75),
                                           std::make_pair(115200, 1.75)));

}  // namespace

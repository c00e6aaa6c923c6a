// Replies that come after their request was given up: RTU replies carry no
// tag, so a late one has the shape of the next request's answer. The link must
// never hand it on as data, within one program or across two.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "link/line_stats.h"
#include "link/modbus_link.h"
#include "link/rtu_transaction.h"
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

class LateReplies : public ::testing::Test {
protected:
    LateReplies() : fixture(TestOptions()) {}
    void SetUp() override {
        ASSERT_TRUE(fixture.started());
        // Every register holds a value of its own, so a reply shifted onto
        // another request shows.
        for (int a = 0; a < 400; ++a) {
            fixture.sim().SetHolding(a, static_cast<std::uint16_t>(7000 + a));
        }
    }
    void TearDown() override { CloseLink(ctx); }
    void Connect(int responseMs) {
        LinkOpenError error = LinkOpenError::Other;
        ctx = OpenLink(fixture.path(), 115200, 1, &error);
        ASSERT_NE(ctx, nullptr) << static_cast<int>(error);
        SetLinkTimeouts(ctx, responseMs, 500);
    }
    // -1 when the read failed, 1 when it gave the drive's values, 0 when it
    // gave other values (the fault).
    int ReadPair(int address) {
        std::uint16_t values[2] = {};
        int code = 0;
        if (ReadRegistersEx(ctx, address, 2, values, code) != 2) {
            return -1;
        }
        return values[0] == 7000 + address && values[1] == 7001 + address ? 1 : 0;
    }

    SimFixture fixture;
    LinkPort* ctx = nullptr;
};

// The late reply comes while the next request would already be on the line:
// it is discarded and counted, and the next request gets its own answer.
TEST_F(LateReplies, ALateReplyIsDiscardedAndCountedNeverCopied) {
    const int delays[] = {130, 400};
    for (const int delay : delays) {
        Connect(100);
        ResetLineStats();
        fixture.sim().DelayReplies(1, delay);
        EXPECT_EQ(ReadPair(100), -1) << delay << " ms";
        EXPECT_EQ(ReadPair(200), 1) << delay << " ms";
        EXPECT_EQ(ReadPair(300), 1) << delay << " ms";
        const LineStats stats = CurrentLineStats();
        EXPECT_EQ(stats.lateReplies, 1u) << delay << " ms";
        EXPECT_NE(FormatLineStats(stats).find("late replies 1\n"), std::string::npos);
        CloseLink(ctx);
        fixture.sim().ClearFaults();
    }
}

// A reply three seconds late is later than the first window: whatever the
// link does meanwhile, no read returns values that are not its own, and the
// late reply shows in the figures.
TEST_F(LateReplies, AReplyLaterThanTheWindowNeverBecomesData) {
    Connect(100);
    ResetLineStats();
    fixture.sim().DelayReplies(1, 3000);
    const auto end = std::chrono::steady_clock::now() + 6s;
    int address = 0;
    int good = 0;
    while (std::chrono::steady_clock::now() < end) {
        const int result = ReadPair(address);
        ASSERT_NE(result, 0) << "read of " << address << " gave another request's values";
        good += result == 1 ? 1 : 0;
        address = (address + 2) % 398;
    }
    EXPECT_GT(good, 0);
    EXPECT_GE(CurrentLineStats().lateReplies, 1u);
    // Once the drive is quick again, reads work.
    EXPECT_EQ(ReadPair(10), 1);
}

// A reply that arrives complete but fits no request sent (another count) is a
// late reply too: counted, never copied, and the request says why it failed.
TEST_F(LateReplies, AReplyOfAnotherShapeIsALateReply) {
    Connect(100);
    ResetLineStats();
    fixture.sim().DelayReplies(1, 250);
    std::uint16_t many[20] = {};
    int code = 0;
    EXPECT_EQ(ReadRegistersEx(ctx, 100, 20, many, code), -1);
    EXPECT_EQ(ReadPair(200), 1);
    EXPECT_EQ(CurrentLineStats().lateReplies, 1u);
}

// One command gives up on a reply and ends; the next command, a new process,
// must not take that reply for its own.
TEST_F(LateReplies, TheNextCommandDoesNotTakeTheLastOnesReply) {
    for (int round = 0; round < 3; ++round) {
        fixture.sim().DelayReplies(1, 300);
        const CliRun first = RunKelvaractl({"read", "100", "2", "--device", fixture.path()});
        EXPECT_EQ(first.status, 1) << first.out << first.err;
        const CliRun next =
            RunKelvaractl({"read", "200", "2", "--device", fixture.path(), "--stats"});
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_EQ(next.out, "200 7200\n201 7201\n") << next.err;
        fixture.sim().ClearFaults();
    }
}

// Retried transfers with a late reply in the middle keep every value in
// its place.
TEST_F(LateReplies, LateReplyInsideAWriteSequenceIsNotTakenForAnEcho) {
    Connect(100);
    ResetLineStats();
    fixture.sim().DelayReplies(1, 400);
    int code = 0;
    EXPECT_EQ(WriteRegisterEx(ctx, 5, 11, code), -1);
    // The drive did take the first write; the second one's echo must be its own.
    EXPECT_EQ(WriteRegisterEx(ctx, 6, 12, code), 1);
    EXPECT_EQ(rtu::LastTx().status, rtu::TxStatus::Ok);
    EXPECT_EQ(fixture.sim().Holding(6), 12);
    EXPECT_EQ(CurrentLineStats().lateReplies, 1u);
}

}  // namespace

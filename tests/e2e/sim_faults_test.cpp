// Each fault switch of the simulated drive, seen on the line, and the line
// working normally once the fault has worn off.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>

#include "sim/control_channel.h"
#include "sim/rtu_crc.h"
#include "support/sim_fixture.h"

namespace {

using Bytes = SimFixture::Bytes;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const Bytes kRead100{0x01, 0x03, 0x00, 0x64, 0x00, 0x01};

// Register 100 is seeded with 0x1234 before a test body runs, so a good reply has known data
// bytes. Options() is static because the constructor calls it before f exists.
class SimFaults : public ::testing::Test {
protected:
    SimFaults() : f(Options()) { f.sim().SetHolding(100, 0x1234); }
    static sim::SimOptions Options() {
        sim::SimOptions options;
        options.config = SimFixture::TestConfig();
        return options;
    }
    Bytes Good() { return SimFixture::WithCrc({0x01, 0x03, 0x02, 0x12, 0x34}); }
    // The reply that arrives for one request, however long or short.
    Bytes Exchange(const Bytes& request) {
        f.Send(SimFixture::WithCrc(request));
        return f.ReceiveAll(milliseconds(400), milliseconds(50));
    }
    SimFixture f;
};

TEST_F(SimFaults, CountedFaultsApplyToTheNextRepliesOnly) {
    f.sim().DropReplies(2);
    EXPECT_TRUE(Exchange(kRead100).empty());
    EXPECT_TRUE(Exchange(kRead100).empty());
    EXPECT_EQ(Exchange(kRead100), Good());

    f.sim().CorruptCrc(1);
    const Bytes corrupt = Exchange(kRead100);
    // Guards the iterator arithmetic below, which would run past the end of a shorter reply.
    ASSERT_EQ(corrupt.size(), 7U);
    EXPECT_FALSE(sim::CrcMatches(corrupt.data(), corrupt.size()));
    // Kept in a variable so that both iterators in the comparison belong to the same vector; two
    // calls of Good() would return two.
    const Bytes good = Good();
    EXPECT_EQ(Bytes(corrupt.begin(), corrupt.begin() + 5), Bytes(good.begin(), good.begin() + 5));
    EXPECT_EQ(Exchange(kRead100), Good());

    f.sim().TruncateReplies(1, 2);
    EXPECT_EQ(Exchange(kRead100), (Bytes{0x01, 0x03}));
    EXPECT_EQ(Exchange(kRead100), Good());

    // The expected CRC is computed over the changed station byte, so the reply is valid in itself
    // and wrong only in who sent it.
    f.sim().AnswerFromStation(1, 7);
    EXPECT_EQ(Exchange(kRead100), SimFixture::WithCrc({0x07, 0x03, 0x02, 0x12, 0x34}));
    EXPECT_EQ(Exchange(kRead100), Good());
}

TEST_F(SimFaults, ExceptionOverridesStayUntilCleared) {
    f.sim().ExceptionForRegister(100, 9);
    EXPECT_EQ(Exchange(kRead100), SimFixture::WithCrc({0x01, 0x83, 9}));
    // Registers 96 to 111 (0x60 and a count of 16) include 100, so touching it inside a block is
    // enough for the exception.
    EXPECT_EQ(Exchange({0x01, 0x03, 0x00, 0x60, 0x00, 0x10}), SimFixture::WithCrc({0x01, 0x83, 9}));
    EXPECT_EQ(Exchange({0x01, 0x06, 0x00, 0x64, 0x00, 0x01}), SimFixture::WithCrc({0x01, 0x86, 9}));
    // The read ends one register short of the fault: 3 header bytes + 100 × 2 data bytes + 2 CRC
    // bytes = 205.
    EXPECT_EQ(Exchange({0x01, 0x03, 0x00, 0x00, 0x00, 0x64}).size(), 205U);  // 0..99 untouched
    EXPECT_EQ(Exchange(kRead100), SimFixture::WithCrc({0x01, 0x83, 9}));
    f.sim().ExceptionForRegister(100, 0);
    EXPECT_EQ(Exchange(kRead100), Good());

    f.sim().ExceptionForFunction(0x55, 12);
    EXPECT_EQ(Exchange({0x01, 0x55}), SimFixture::WithCrc({0x01, 0xD5, 12}));
    EXPECT_EQ(Exchange(kRead100), Good());
    f.sim().ClearFaults();
    // With no sampling set up, the normal answer to 0x55 is a byte count of zero.
    EXPECT_EQ(Exchange({0x01, 0x55}), SimFixture::WithCrc({0x01, 0x55, 0x00, 0x00}));
}

TEST_F(SimFaults, DelayedReplyComesLate) {
    f.sim().DelayReplies(1, 300);
    // Makes the delayed request the first record, which Requests()[0] relies on below.
    f.sim().ClearRequests();
    f.Send(SimFixture::WithCrc(kRead100));
    EXPECT_TRUE(f.Receive(7, milliseconds(100)).empty());
    EXPECT_EQ(f.Receive(7, milliseconds(3000)), Good());
    // Taken after Receive returns, so it cannot be earlier than the arrival of the reply. The 300
    // ms are then measured from the last byte of the request.
    const auto arrived = Clock::now();
    ASSERT_EQ(f.sim().Requests().size(), 1U);
    EXPECT_GE(arrived - f.sim().Requests()[0].lastByte, milliseconds(300));
    EXPECT_EQ(Exchange(kRead100), Good());
}

TEST_F(SimFaults, GarbageGoesOnTheLine) {
    f.Fd();
    f.sim().SendGarbage({0x01, 0x02, 0x03});
    EXPECT_EQ(f.Receive(3, milliseconds(3000)), (Bytes{0x01, 0x02, 0x03}));
    EXPECT_EQ(Exchange(kRead100), Good());
}

TEST_F(SimFaults, ClosedLineStopsWorking) {
    // Fetched while the line is still up, because the hang-up is to be seen on a descriptor that
    // was already open.
    const int fd = f.Fd();
    EXPECT_EQ(Exchange(kRead100), Good());
    f.sim().CloseLine();
    // The program's side hangs up, as when the adapter is pulled out.
    pollfd p{fd, POLLIN, 0};
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    bool hungUp = false;
    while (!hungUp && Clock::now() < deadline) {
        // poll reports POLLHUP and POLLERR even though only POLLIN was asked for. A wake-up for
        // data alone leaves the loop running until the deadline.
        if (::poll(&p, 1, 100) > 0 && (p.revents & (POLLHUP | POLLERR)) != 0) {
            hungUp = true;
        }
    }
    EXPECT_TRUE(hungUp);
    EXPECT_LT(::open(f.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK), 0);
}

}  // namespace

namespace {

// Function 03 of 40 registers: 85 bytes back, one full USB packet and a rest.
const Bytes kRead40{0x01, 0x03, 0x00, 0x00, 0x00, 0x28};

// The reply is 3 + 40 × 2 + 2 = 85 bytes, of which 62 come with the first packet and 23 wait for
// the timer.
TEST(SimAdapter, LatencySwitchHoldsTheRestOfAReplyUntilTheTimer) {
    sim::SimOptions options;
    options.config = SimFixture::TestConfig();
    options.adapterLatencyMs = 400;
    SimFixture f(options);
    f.Send(SimFixture::WithCrc(kRead40));
    const Bytes head = f.Receive(62, milliseconds(5000));
    ASSERT_EQ(head.size(), 62U);
    // The rest is held for the whole period after the full packet.
    EXPECT_TRUE(f.Receive(23, milliseconds(150)).empty());
    Bytes reply = head;
    const Bytes tail = f.Receive(23, milliseconds(5000));
    reply.insert(reply.end(), tail.begin(), tail.end());
    ASSERT_EQ(reply.size(), 85U);
    // The CRC spans both pieces, so a byte lost or changed at the join would show.
    EXPECT_TRUE(sim::CrcMatches(reply.data(), reply.size()));

    // Taken away, the reply comes whole at once again.
    EXPECT_EQ(sim::RunControlCommand(f.sim(), "adapter 0"), "ok");
    f.Send(SimFixture::WithCrc(kRead40));
    EXPECT_EQ(f.Receive(85, milliseconds(5000)), reply);
    EXPECT_EQ(sim::RunControlCommand(f.sim(), "adapter 400 x"),
              "error: usage: adapter MS [JITTER_MS]");
}

}  // namespace

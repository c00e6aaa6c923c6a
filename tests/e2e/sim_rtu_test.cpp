// The simulated drive as a program on the other end of the line sees it: raw
// RTU bytes over the pseudo-terminal.

#include <gtest/gtest.h>

#include <chrono>

#include "sim/rtu_crc.h"
#include "support/sim_fixture.h"

namespace {

using Bytes = SimFixture::Bytes;
using std::chrono::milliseconds;

sim::SimOptions TestOptions() {
    sim::SimOptions options;
    options.config = SimFixture::TestConfig();
    return options;
}

// The station is fixed at 1, and the function comes back with its top bit set: 0x03 becomes 0x83.
// With its CRC the reply is 5 bytes.
Bytes Exception(int function, int code) {
    return SimFixture::WithCrc(
        {0x01, static_cast<std::uint8_t>(function | 0x80), static_cast<std::uint8_t>(code)});
}

class SimRtu : public ::testing::Test {
protected:
    SimFixture f{TestOptions()};
};

TEST_F(SimRtu, ReadsParametersAndStateValues) {
    f.sim().SetHolding(100, 5);
    f.sim().SetHolding(101, 0xFFFF);
    EXPECT_EQ(f.Transact({0x01, 0x03, 0x00, 0x64, 0x00, 0x02}, 9),
              SimFixture::WithCrc({0x01, 0x03, 0x04, 0x00, 0x05, 0xFF, 0xFF}));

    f.sim().SetAlarmCode(12);
    // Twenty words from 0x0800 (2048) take 3 + 40 + 2 = 45 bytes; word n starts at byte 3 + 2n.
    const Bytes state = f.Transact({0x01, 0x03, 0x08, 0x00, 0x00, 0x14}, 45);
    ASSERT_EQ(state.size(), 45U);
    EXPECT_TRUE(sim::CrcMatches(state.data(), state.size()));
    EXPECT_EQ(SimFixture::Word(state, 3 + 2 * 10), 12);  // 2058
    // The bus voltage at a standstill is about 311 V (raw ×0.1).
    EXPECT_NEAR(SimFixture::Word(state, 3 + 2 * 4), 3110, 30);
}

TEST_F(SimRtu, WritesAreEchoedAndApplied) {
    const Bytes write = SimFixture::WithCrc({0x01, 0x06, 0x00, 0x65, 0x01, 0x2C});
    f.Send(write);
    EXPECT_EQ(f.Receive(8, milliseconds(3000)), write);
    EXPECT_EQ(f.sim().Holding(101), 300);

    // Function 16: two words into the input-shaping frequency, high word first.
    EXPECT_EQ(f.Transact({0x01, 0x10, 0x00, 0xA6, 0x00, 0x02, 0x04, 0x00, 0xC8, 0x00, 0x00}, 8),
              SimFixture::WithCrc({0x01, 0x10, 0x00, 0xA6, 0x00, 0x02}));
    // The block reply carries address and count but no data, so the two words are checked in the
    // drive: 0x00C8 is 200 in register 166, and the low word 0 is in 167.
    EXPECT_EQ(f.sim().Holding(166), 200);
    EXPECT_EQ(f.sim().Holding(167), 0);
}

struct ExceptionCase {
    const char* what;
    Bytes request;  // without CRC
    int code;
};

TEST_F(SimRtu, AnswersTheDrivesExceptionCodes) {
    // As a signed word 0xFF9B is -101, the counterpart of 0x65 (101) above the limit. In the last
    // case 2 registers would need 4 data bytes, but 2 are announced and sent.
    const ExceptionCase cases[] = {
        {"unknown function", {0x01, 0x04, 0x00, 0x00, 0x00, 0x01}, 1},
        {"unknown function of unknown length", {0x01, 0x2B, 0x0E, 0x01, 0x00}, 1},
        {"read of an address without meaning", {0x01, 0x03, 0x01, 0xF3, 0x00, 0x02}, 2},
        {"read running into no meaning", {0x01, 0x03, 0x08, 0x20, 0x00, 0x03}, 2},
        {"write of a row the tables do not describe", {0x01, 0x06, 0x01, 0x2C, 0x00, 0x01}, 4},
        {"write of an address without meaning", {0x01, 0x06, 0x03, 0xE8, 0x00, 0x01}, 4},
        {"write of a read-only parameter", {0x01, 0x06, 0x00, 0x01, 0x00, 0x01}, 6},
        {"write of a state value", {0x01, 0x06, 0x08, 0x00, 0x00, 0x01}, 6},
        {"write above the limit", {0x01, 0x06, 0x00, 0x00, 0x00, 0x65}, 9},
        {"write below the limit", {0x01, 0x06, 0x00, 0x00, 0xFF, 0x9B}, 9},
        {"block with one word above its limit",
         {0x01, 0x10, 0x00, 0x02, 0x00, 0x02, 0x04, 0x00, 0x01, 0x00, 0x65},
         9},
        {"unknown JOG command", {0x01, 0x06, 0xEE, 0xED, 0x00, 0x02}, 9},
        {"126 registers", {0x01, 0x03, 0x00, 0x00, 0x00, 0x7E}, 11},
        {"no registers", {0x01, 0x03, 0x00, 0x00, 0x00, 0x00}, 11},
        {"byte count not twice the count",
         {0x01, 0x10, 0x00, 0x02, 0x00, 0x02, 0x02, 0x00, 0x01},
         5},
    };
    // The block case sends a valid 1 to register 2 and 101 to register 3. The zero checks after
    // the loop thus show that a refused block leaves no part of itself stored.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(f.Transact(c.request, 5), Exception(c.request[1], c.code));
    }
    // The refused block changed nothing.
    EXPECT_EQ(f.sim().Holding(2), 0);
    EXPECT_EQ(f.sim().Holding(3), 0);
}

TEST_F(SimRtu, BadCrcGetsExceptionThree) {
    Bytes request = SimFixture::WithCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x01});
    request.back() ^= 0x55;
    // Send puts the bytes out as given. Transact takes requests without a CRC, so it cannot carry
    // a damaged one.
    f.Send(request);
    EXPECT_EQ(f.Receive(5, milliseconds(3000)), Exception(0x03, 3));
}

TEST(SimRtuSilent, BadCrcIsIgnoredWhenAskedTo) {
    // The option is part of what the drive is built with, so this test needs a fixture of its own.
    sim::SimOptions options = TestOptions();
    options.silentOnBadCrc = true;
    SimFixture f(options);
    Bytes request = SimFixture::WithCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x01});
    request.back() ^= 0x55;
    f.Send(request);
    EXPECT_TRUE(f.ReceiveAll(milliseconds(150), milliseconds(20)).empty());
    // And it still answers a good request afterwards.
    EXPECT_EQ(f.Transact({0x01, 0x03, 0x00, 0x00, 0x00, 0x01}, 7).size(), 7U);
}

TEST_F(SimRtu, OtherStationsAreIgnoredAndBroadcastWritesApplied) {
    f.Send(SimFixture::WithCrc({0x02, 0x03, 0x00, 0x00, 0x00, 0x01}));
    EXPECT_TRUE(f.ReceiveAll(milliseconds(150), milliseconds(20)).empty());

    f.Send(SimFixture::WithCrc({0x00, 0x06, 0x00, 0x66, 0x00, 0x07}));
    EXPECT_TRUE(f.ReceiveAll(milliseconds(150), milliseconds(20)).empty());
    // No reply marks the moment the broadcast is applied; the silent wait above gives the drive
    // its time.
    EXPECT_EQ(f.sim().Holding(102), 7);
    // The request to station 2 counts too: a frame is recorded even when it is meant for another
    // drive.
    EXPECT_EQ(f.sim().Requests().size(), 2U);
}

TEST_F(SimRtu, ResynchronisesAfterGarbage) {
    // The last stray byte, 0x01, equals the station number, and the real first byte then looks
    // like its function. The drive has to give up this plausible start and find the real one a
    // byte later.
    Bytes stream{0xFF, 0x00, 0x12, 0x01};
    const Bytes good = SimFixture::WithCrc({0x01, 0x03, 0x00, 0x64, 0x00, 0x01});
    stream.insert(stream.end(), good.begin(), good.end());
    f.Send(stream);
    EXPECT_EQ(f.Receive(7, milliseconds(3000)),
              SimFixture::WithCrc({0x01, 0x03, 0x02, 0x00, 0x00}));
}

TEST_F(SimRtu, ReadsCoilsAndInputsOfAnyCount) {
    f.sim().SetDiscreteInput(0, true);
    f.sim().SetDiscreteInput(1, false);
    f.sim().SetDiscreteInput(8, true);
    const Bytes inputs = f.Transact({0x01, 0x02, 0x00, 0x00, 0x00, 0x09}, 7);
    ASSERT_EQ(inputs.size(), 7U);
    EXPECT_EQ(inputs[2], 2);
    // Inputs 2 to 7 were not set here, so the mask leaves them out. Input 8 opens the second data
    // byte as its bit 0.
    EXPECT_EQ(inputs[3] & 0x03, 0x01);
    EXPECT_EQ(inputs[4], 0x01);

    f.sim().SetCoil(5, true);
    // 0x07D0 is 2000 coils, which is 250 data bytes at eight to a byte. Coil 5 is bit 5 of the
    // first one, mask 0x20. One coil more, 0x07D1, is refused with 11.
    const Bytes coils = f.Transact({0x01, 0x01, 0x00, 0x00, 0x07, 0xD0}, 5 + 250);
    ASSERT_EQ(coils.size(), 255U);
    EXPECT_EQ(coils[2], 250);
    EXPECT_NE(coils[3] & 0x20, 0);
    EXPECT_EQ(f.Transact({0x01, 0x01, 0x00, 0x00, 0x07, 0xD1}, 5), Exception(0x01, 11));
}

TEST_F(SimRtu, RecordsEveryRequestWithItsTimes) {
    f.Transact({0x01, 0x03, 0x00, 0x00, 0x00, 0x01}, 7);
    const auto requests = f.sim().Requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].bytes, SimFixture::WithCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x01}));
    EXPECT_LE(requests[0].firstByte, requests[0].lastByte);
    f.sim().ClearRequests();
    EXPECT_TRUE(f.sim().Requests().empty());
}

TEST_F(SimRtu, CarriesTheBaudRateTheProgramSets) {
    f.Fd(19200);
    // No request has been sent, so the speed must reach the drive without any traffic.
    EXPECT_EQ(f.sim().LineBaud(), 19200);
}

}  // namespace

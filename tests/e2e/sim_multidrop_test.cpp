// Several simulated drives on one line: each keeps its own registers and
// stored parameters, only the addressed one answers, a broadcast reaches all.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "support/sim_fixture.h"

namespace {

using Bytes = SimFixture::Bytes;
using std::chrono::milliseconds;

// The register count is fixed at 1, so a good reply is 7 bytes long. The address goes out high
// byte first: 3 becomes 0x00 0x03.
Bytes Read(int station, int address) {
    return {
        static_cast<std::uint8_t>(station),        0x03, static_cast<std::uint8_t>(address >> 8),
        static_cast<std::uint8_t>(address & 0xFF), 0x00, 0x01};
}

// A single write is answered with its own bytes, so the tests use this function's result both as
// the request and as the expected reply.
Bytes Write(int station, int address, int value) {
    return {static_cast<std::uint8_t>(station),
            0x06,
            static_cast<std::uint8_t>(address >> 8),
            static_cast<std::uint8_t>(address & 0xFF),
            static_cast<std::uint8_t>((value >> 8) & 0xFF),
            static_cast<std::uint8_t>(value & 0xFF)};
}

Bytes ValueReply(int station, int value) {
    return SimFixture::WithCrc({static_cast<std::uint8_t>(station), 0x03, 0x02,
                                static_cast<std::uint8_t>((value >> 8) & 0xFF),
                                static_cast<std::uint8_t>(value & 0xFF)});
}

class MultiDrop : public ::testing::Test {
protected:
    static sim::SimOptions Options() {
        sim::SimOptions options;
        options.config = SimFixture::TestConfig();
        options.stations = {4, 9, 17};
        return options;
    }
    SimFixture f{Options()};
};

TEST_F(MultiDrop, EachStationHasItsOwnRegistersAndOnlyTheAddressedOneAnswers) {
    ASSERT_TRUE(f.started());
    EXPECT_EQ(f.sim().Stations(), (std::vector<int>{4, 9, 17}));
    // Test calls act on the first drive until another is selected.
    f.sim().SetHolding(3, 40);
    ASSERT_TRUE(f.sim().SelectStation(17));
    f.sim().SetHolding(3, 170);
    // A refused selection must leave station 17 selected; the 170 read back next shows that it
    // did.
    EXPECT_FALSE(f.sim().SelectStation(5));
    EXPECT_EQ(f.sim().Holding(3), 170);

    EXPECT_EQ(f.Transact(Read(4, 3), 7), ValueReply(4, 40));
    EXPECT_EQ(f.Transact(Read(17, 3), 7), ValueReply(17, 170));
    // Register 3 of station 9 has not been touched so far, so it reads 0 and not 40 or 170.
    EXPECT_EQ(f.Transact(Read(9, 3), 7), ValueReply(9, 0));
    // A write to one drive leaves the others alone.
    EXPECT_EQ(f.Transact(Write(9, 3, 99), 8), SimFixture::WithCrc(Write(9, 3, 99)));
    EXPECT_EQ(f.Transact(Read(4, 3), 7), ValueReply(4, 40));
    EXPECT_EQ(f.Transact(Read(9, 3), 7), ValueReply(9, 99));

    // Nobody at station 5, also not with a bad CRC (that would be exception 3).
    f.Flush();
    f.Send(SimFixture::WithCrc(Read(5, 3)));
    EXPECT_TRUE(f.ReceiveAll(milliseconds(300), milliseconds(50)).empty());
    Bytes broken = SimFixture::WithCrc(Read(5, 3));
    // Flipping the bits of the last CRC byte guarantees a mismatch whatever its value was.
    broken.back() ^= 0xFF;
    f.Send(broken);
    EXPECT_TRUE(f.ReceiveAll(milliseconds(300), milliseconds(50)).empty());
    // The addressed drive does say that the CRC failed.
    broken = SimFixture::WithCrc(Read(9, 3));
    broken.back() ^= 0xFF;
    f.Send(broken);
    const Bytes reply = f.Receive(5, milliseconds(3000));
    // Station, function with the top bit set, code and two CRC bytes. The index checks below need
    // this length.
    ASSERT_EQ(reply.size(), 5U);
    EXPECT_EQ(reply[0], 9);
    EXPECT_EQ(reply[2], 3);
}

TEST_F(MultiDrop, BroadcastWriteReachesEveryDriveAndNoneAnswers) {
    ASSERT_TRUE(f.started());
    f.Flush();
    f.Send(SimFixture::WithCrc(Write(0, 2, 33)));
    EXPECT_TRUE(f.ReceiveAll(milliseconds(300), milliseconds(50)).empty());
    for (int station : {4, 9, 17}) {
        // A broadcast has no reply to confirm it, so the write is proved by reading the register
        // back from each drive.
        EXPECT_EQ(f.Transact(Read(station, 2), 7), ValueReply(station, 33)) << station;
    }
}

// Each drive stores its parameters in a file of its own beside the given one.
TEST_F(MultiDrop, EachStationStoresItsOwnParameters) {
    ASSERT_TRUE(f.started());
    EXPECT_EQ(f.Transact(Write(9, 3, 12), 8), SimFixture::WithCrc(Write(9, 3, 12)));
    // Writing 1 to register 65535 saves the parameters, so it has to come after the change to
    // register 3.
    EXPECT_EQ(f.Transact(Write(9, 65535, 1), 8), SimFixture::WithCrc(Write(9, 65535, 1)));
    const std::filesystem::path store = f.options().storePath;
    EXPECT_TRUE(std::filesystem::exists(store.string() + ".9"));
    EXPECT_FALSE(std::filesystem::exists(store.string() + ".4"));
    // With several stations the given path is just the stem of the file names and is not created
    // itself.
    EXPECT_FALSE(std::filesystem::exists(store));
    f.Restart();
    ASSERT_TRUE(f.started());
    EXPECT_EQ(f.Transact(Read(9, 3), 7), ValueReply(9, 12));
    EXPECT_EQ(f.Transact(Read(4, 3), 7), ValueReply(4, 0));
}

TEST(MultiDropOptions, RepeatedOrOutOfRangeStationsAreRefused) {
    // A duplicate, the broadcast address 0, and 51, which is above the accepted range.
    for (const std::vector<int>& stations :
         {std::vector<int>{3, 5, 3}, std::vector<int>{0, 2}, std::vector<int>{2, 51}}) {
        sim::SimOptions options;
        options.config = SimFixture::TestConfig();
        options.stations = stations;
        // The drive is built directly because Start has to fail and its error text is checked. The
        // failure message prints the last station, 3, 2 or 51, which tells the cases apart.
        sim::SimDrive drive(options);
        std::string error;
        EXPECT_FALSE(drive.Start(&error)) << stations.back();
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace

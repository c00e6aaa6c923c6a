// Group reads and writes against the simulated drive.
#include <gtest/gtest.h>

#include <numeric>

#include "drive/app/kelvara_app.h"
#include "support/params_drive.h"

namespace {

using Request = ParamsDrive::Request;

// Moves whole parameter groups between the app and a simulated drive, then compares the exact
// requests that arrived, the words left in paramImage, commError and the error text. A test fills
// table slots, passes them to Start and only then calls the app; slot g begins at register 100 *
// g, so row 20 of table 3 is register 320. The drive's request log grows until ClearRequests,
// which is why a test with a second transfer clears it first.
class ParamsTransfer : public ::testing::Test {
protected:
    // A failed ASSERT here returns from this helper alone; the calling test body still goes on.
    void Start(const ParamsTestTables& tables) {
        const std::string error = drive.Start(tables);
        ASSERT_TRUE(error.empty()) << error;
    }
    // Keeps arrival order and repeats, so each retry of a read shows up as an entry of its own.
    std::vector<Request> Reads() const {
        std::vector<Request> out;
        for (const Request& r : drive.Requests()) {
            if (r.function == 3) {
                out.push_back(r);
            }
        }
        return out;
    }
    CKelvaraApp& app = theApp();
    ParamsDrive drive;
};

TEST_F(ParamsTransfer, GroupReadsGoInRequestsOfTwenty) {
    ParamsTestTables tables;
    // Three different lengths, so a count taken from the wrong table would change the requests.
    tables[0] = ParamsRows(40);
    tables[1] = ParamsRows(45);
    tables[2] = ParamsRows(7);
    Start(tables);
    for (int r = 0; r < 45; ++r) {
        // Negative values check the sign on the way back: row 5 holds 0xFFFB in the drive and must
        // arrive as -5.
        drive.sim().SetHolding(100 + r, static_cast<std::uint16_t>(-r));
    }
    std::u16string error;
    ASSERT_TRUE(app.ReadParameterGroup(1, error));
    // 45 rows split into 20 + 20 + 5; the last request is cut short and ends at register 144.
    EXPECT_EQ(Reads(), (std::vector<Request>{{3, 100, 20}, {3, 120, 20}, {3, 140, 5}}));
    for (int r = 0; r < 45; ++r) {
        EXPECT_EQ(app.paramImage[static_cast<std::size_t>(100 + r)], -r);
    }
    EXPECT_EQ(app.paramImage[145], 0);  // nothing read beyond the group

    drive.sim().ClearRequests();
    ASSERT_TRUE(app.ReadParameterGroup(0, error));
    // 40 is an exact multiple of 20, so no third request with a count of zero may follow.
    EXPECT_EQ(Reads(), (std::vector<Request>{{3, 0, 20}, {3, 20, 20}}));

    // An empty group sends nothing and still reports success.
    drive.sim().ClearRequests();
    // Set beforehand so that the 0 below proves the call itself cleared it.
    app.commError = 1;
    EXPECT_TRUE(app.ReadParameterGroup(4, error));
    EXPECT_TRUE(drive.Requests().empty());
    EXPECT_EQ(app.commError, 0);
}

TEST_F(ParamsTransfer, AFailedRequestDoesNotStopTheOthers) {
    ParamsTestTables tables;
    tables[2] = ParamsRows(45);
    Start(tables);
    // Differs from the drive's 1000, so a kept word can be told from a freshly read one.
    app.paramImage.Put(200, 11);  // the failed request keeps older words
    for (int r = 0; r < 45; ++r) {
        drive.sim().SetHolding(200 + r, static_cast<std::uint16_t>(1000 + r));
    }
    drive.sim().DropReplies(4);  // all four attempts of the first request
    std::u16string error;
    EXPECT_FALSE(app.ReadParameterGroup(2, error));
    EXPECT_EQ(app.commError, 1);
    EXPECT_EQ(error, u"起始地址200读取20个数据失败，失败代码:0, 代码解析:超时无应答");
    // The first block is tried four times, then reading goes on with 220 and 240 although the
    // result is already a failure.
    EXPECT_EQ(
        Reads(),
        (std::vector<Request>{
            {3, 200, 20}, {3, 200, 20}, {3, 200, 20}, {3, 200, 20}, {3, 220, 20}, {3, 240, 5}}));
    EXPECT_EQ(app.paramImage[200], 11);
    // Register 219 is the last word of the failed block.
    EXPECT_EQ(app.paramImage[219], 0);
    EXPECT_EQ(app.paramImage[220], 1020);
    EXPECT_EQ(app.paramImage[244], 1044);

    // Three failed attempts are not a failure.
    drive.sim().ClearRequests();
    // Three lost replies leave the fourth attempt to succeed, and the success also resets
    // commError.
    drive.sim().DropReplies(3);
    EXPECT_TRUE(app.ReadParameterGroup(2, error));
    EXPECT_EQ(app.commError, 0);
    EXPECT_EQ(app.paramImage[200], 1000);
}

TEST_F(ParamsTransfer, ReadFailureInTheMiddleNamesThatRequestWithTheDrivesCode) {
    ParamsTestTables tables;
    tables[3] = ParamsRows(45);
    Start(tables);
    drive.sim().ExceptionForRegister(320, 4);
    std::u16string error;
    EXPECT_FALSE(app.ReadParameterGroup(3, error));
    EXPECT_EQ(error, u"起始地址320读取20个数据失败，失败代码:4, 代码解析:无效地址");
    const auto reads = Reads();
    // Block 300 once, block 320 four times, block 340 once.
    ASSERT_EQ(reads.size(), 1u + 4u + 1u);
    EXPECT_EQ(reads.back(), (Request{3, 340, 5}));
}

TEST_F(ParamsTransfer, WritesGoDownwardsAndSkipReadOnlyRows) {
    ParamsTestTables tables;
    // Rows 3 and 7 are read-only, which makes registers 103 and 107 the gaps in the expected
    // writes.
    tables[1] = ParamsRows(12, {3, 7});
    Start(tables);
    std::vector<std::int16_t> values(12);
    // Row 0 gets -5 and row 11 gets 6, so each register has its own value.
    std::iota(values.begin(), values.end(), std::int16_t{-5});
    std::u16string error;
    ASSERT_TRUE(app.WriteParameterGroup(1, values, 1, error))
        << std::string(error.begin(), error.end());
    EXPECT_EQ(drive.WriteAddresses(),
              (std::vector<int>{111, 110, 109, 108, 106, 105, 104, 102, 101, 100}));
    EXPECT_EQ(drive.sim().Holding(100), 0xFFFB);  // -5 goes out as its 16-bit word
    EXPECT_EQ(drive.sim().Holding(111), 6);
    EXPECT_EQ(app.commError, 0);
    // The image is not changed by a write.
    EXPECT_EQ(app.paramImage[111], 0);

    // A table number outside 0..4 skips nothing: the drive refuses row 7.
    drive.sim().ClearRequests();
    EXPECT_FALSE(app.WriteParameterGroup(1, values, 9, error));
    // Four attempts at 107 end the write, so 106 and everything below it is never sent.
    EXPECT_EQ(drive.WriteAddresses(), (std::vector<int>{111, 110, 109, 108, 107, 107, 107, 107}));
    // Finding the text at position 0 is a prefix test; the code and its explanation after it are
    // left open.
    EXPECT_EQ(error.rfind(u",地址107写入失败", 0), 0u);
}

TEST_F(ParamsTransfer, WriteStopsAtTheFirstRegisterThatStillFails) {
    ParamsTestTables tables;
    tables[0] = ParamsRows(30);
    Start(tables);
    drive.sim().ExceptionForRegister(10, 9);
    const std::vector<std::int16_t> values(30, 7);
    std::u16string error;
    EXPECT_FALSE(app.WriteParameterGroup(0, values, 0, error));
    EXPECT_EQ(error, u",地址10写入失败，失败代码:9, 代码解析:参数值超限");
    EXPECT_EQ(app.commError, 1);
    std::vector<int> expected;
    // Registers 29 down to 11 succeed once each before 10 uses up its four attempts.
    for (int r = 29; r >= 11; --r) {
        expected.push_back(r);
    }
    expected.insert(expected.end(), {10, 10, 10, 10});
    EXPECT_EQ(drive.WriteAddresses(), expected);
    // Nothing is rolled back: what was written before the failure stays, and registers below it
    // keep their old value.
    EXPECT_EQ(drive.sim().Holding(11), 7);
    EXPECT_EQ(drive.sim().Holding(9), 0);
}

TEST_F(ParamsTransfer, NothingIsSentWithoutALink) {
    ParamsTestTables tables;
    tables[0] = ParamsRows(5);
    Start(tables);
    app.connected = 0;
    app.commError = 1;
    std::u16string error;
    EXPECT_FALSE(app.ReadParameterGroup(0, error));
    EXPECT_FALSE(app.WriteParameterGroup(0, std::vector<std::int16_t>(5), 0, error));
    EXPECT_TRUE(drive.Requests().empty());
    EXPECT_TRUE(error.empty());
    // Without a link the old commError survives, unlike the empty group above, which clears it.
    EXPECT_EQ(app.commError, 1);
}

}  // namespace

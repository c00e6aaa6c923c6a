// Cam block writes and reads against the simulated drive, and kelvaractl cam.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/rounding.h"
#include "base/text_util.h"
#include "drive/app/kelvara_app.h"
#include "drive/cam/cam_transfer.h"
#include "link/modbus_link.h"
#include "link_cli_run.h"
#include "support/sim_fixture.h"

namespace {

// The block has 78 words, registers 320 to 397: two for the master pulses, two for the slave
// pulses, then 37 positions of two words, one for every 10 degrees from 0 to 360.
constexpr int kStart = 320;  // the demo configuration's cam block

// Runs the transfer functions in this process over a real link to the simulated drive. The
// application object comes from theApp() and is not owned by the fixture, so SetUp puts the fields
// the tests depend on into a known state and TearDown closes the link.
class CamTransfer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(f.started());
        // Starts from an empty configuration, so that nothing an earlier test changed, such as the
        // block length in Refusals, is left over.
        app.cfg = CReadCfgFile{};
        app.cfg.ReadConfigFile(SimFixture::DemoConfig());
        ASSERT_EQ(CamStartAddress(app.cfg), kStart);
        LinkOpenError why = LinkOpenError::None;
        app.modbusCtx = OpenLink(f.path(), 115200, 1, &why);
        ASSERT_NE(app.modbusCtx, nullptr);
        app.connected = 1;
        app.commError = 0;
        // The tests count and compare requests, so whatever was sent up to here must not be among
        // them.
        f.sim().ClearRequests();
    }
    void TearDown() override {
        app.connected = 0;
        // TearDown also runs when SetUp failed, and then the link may never have been opened.
        if (app.modbusCtx != nullptr) {
            CloseLink(app.modbusCtx);
        }
    }
    std::u16string Text(int n) const { return app.cfg.GetShowScreenText(n); }
    int Writes() {
        int n = 0;
        for (const auto& r : f.sim().Requests()) {
            // The second byte of a Modbus RTU request is the function code; 6 writes a single
            // register. Repeated attempts are counted too, as each is a request.
            n += r.bytes.size() > 1 && r.bytes[1] == 6 ? 1 : 0;
        }
        return n;
    }

    SimFixture f;
    CKelvaraApp& app = theApp();
};

CamWriteInput Input(bool drawn = true, int start = kStart) {
    CamWriteInput in;
    in.curveDrawn = drawn;
    in.start = start;
    in.masterPulses = 100000;
    in.slavePulses = 100000;
    return in;
}

TEST_F(CamTransfer, DefaultTableReachesTheDriveWordForWord) {
    CCubicSplineInterpolation spline;
    ASSERT_TRUE(spline.Build(InitialCamPoints()));
    CamMessage message;
    ASSERT_TRUE(WriteCam(app, Input(), spline, message));
    EXPECT_EQ(message.text, Text(62));
    EXPECT_EQ(message.caption, u"Success");
    EXPECT_FALSE(message.error);
    EXPECT_EQ(app.commError, 0);
    // 78 is 2 + 2 + 37 * 2.
    EXPECT_EQ(Writes(), 78);  // one register per request
    // 100000 is 0x186A0. The low word 0x86A0 goes to the lower address and the high word 1 to the
    // next one.
    EXPECT_EQ(f.sim().Holding(kStart + 0), 0x86A0);
    EXPECT_EQ(f.sim().Holding(kStart + 1), 0x0001);
    EXPECT_EQ(f.sim().Holding(kStart + 2), 0x86A0);
    EXPECT_EQ(f.sim().Holding(kStart + 3), 0x0001);
    for (int k = 0; k < 37; ++k) {
        // The initial curve is a straight line from 1 at 0 degrees to 6 at 360. A half is rounded
        // toward zero: k = 18 gives 1 + 2.5 = 3.5, which is sent as 3. All values are small and
        // positive, so every high word is 0.
        const int expected = RoundHalfToZero(1.0 + 10.0 * k / 72.0);
        EXPECT_EQ(f.sim().Holding(kStart + 4 + 2 * k), expected) << k;
        EXPECT_EQ(f.sim().Holding(kStart + 5 + 2 * k), 0) << k;
    }

    // Reading it back gives the values the curve was rounded to.
    CamBlockContent content;
    ASSERT_TRUE(ReadCam(app, kStart, content, message));
    EXPECT_EQ(message.text, Text(59));
    EXPECT_EQ(message.caption, u"Success");
    EXPECT_EQ(content.masterPulses, 100000);
    EXPECT_EQ(content.slavePulses, 100000);
    EXPECT_EQ(content.positions[0], 1);
    EXPECT_EQ(content.positions[36], 6);
}

TEST_F(CamTransfer, NegativeValuesGoAsTwosComplement) {
    CamPoints points = InitialCamPoints();
    for (auto& p : points) {
        // Equal points make a constant curve, so all 37 positions are -1 and both words of each
        // are 0xFFFF.
        p.y = -1;
    }
    CCubicSplineInterpolation spline;
    ASSERT_TRUE(spline.Build(points));
    CamWriteInput in = Input();
    // The fraction is rounded away before the value is split: -70000 goes out as low word 0xEE90
    // and high word 0xFFFE.
    in.masterPulses = -70000.4;
    CamMessage message;
    ASSERT_TRUE(WriteCam(app, in, spline, message));
    EXPECT_EQ(f.sim().Holding(kStart + 0), static_cast<std::uint16_t>(-70000 & 0xFFFF));
    EXPECT_EQ(f.sim().Holding(kStart + 1), 0xFFFE);  // -70000 = 0xFFFEEE90
    for (int k = 0; k < 37; ++k) {
        EXPECT_EQ(f.sim().Holding(kStart + 4 + 2 * k), 0xFFFF) << k;
        EXPECT_EQ(f.sim().Holding(kStart + 5 + 2 * k), 0xFFFF) << k;
    }
}

TEST_F(CamTransfer, ReadGoesInRequestsOfTwentyAndDecodesLowWordFirst) {
    for (int k = 0; k < 37; ++k) {
        // The conversion to unsigned wraps modulo 2^32 and so gives the two's complement bits. For
        // k = 1 that is 0xFFFFFC18, stored as 0xFC18 and then 0xFFFF.
        const auto v = static_cast<std::uint32_t>(-1000 * k);
        f.sim().SetHolding(kStart + 4 + 2 * k, static_cast<std::uint16_t>(v & 0xFFFF));
        f.sim().SetHolding(kStart + 5 + 2 * k, static_cast<std::uint16_t>(v >> 16));
    }
    f.sim().SetHolding(kStart, 0x0D40);  // 200000
    f.sim().SetHolding(kStart + 1, 0x0003);
    CamBlockContent content;
    CamMessage message;
    ASSERT_TRUE(ReadCam(app, kStart, content, message));
    std::vector<std::pair<int, int>> reads;
    for (const auto& r : f.sim().Requests()) {
        const auto& b = r.bytes;
        // Bytes 2 and 3 of a read request are the start address and bytes 4 and 5 the register
        // count, high byte first. The 78 words therefore show up as three requests of 20 and one
        // of 18.
        reads.emplace_back((b[2] << 8) | b[3], (b[4] << 8) | b[5]);
    }
    EXPECT_EQ(reads, (std::vector<std::pair<int, int>>{
                         {kStart, 20}, {kStart + 20, 20}, {kStart + 40, 20}, {kStart + 60, 18}}));
    EXPECT_EQ(content.masterPulses, 200000);
    for (int k = 0; k < 37; ++k) {
        EXPECT_EQ(content.positions[static_cast<std::size_t>(k)], -1000 * k);
    }
}

TEST_F(CamTransfer, Refusals) {
    CCubicSplineInterpolation spline;
    ASSERT_TRUE(spline.Build(InitialCamPoints()));
    struct Case {
        const char* what;
        bool connected;
        bool drawn;
        int start;
        const char16_t* length;
        std::u16string text;
        std::u16string caption;
    };
    // A start of 450 is itself in range, but 450 + 78 = 528 runs past the end, so the length is
    // blamed; 501 and -1 are bad addresses already. A length of 40 would fit, yet it is refused
    // because the block layout needs exactly 78.
    const Case cases[] = {
        {"not connected", false, true, kStart, u"78", Text(68), u"通讯异常"},
        {"no curve", true, false, kStart, u"78", u"请先画出曲线", u"通讯异常"},
        {"start 450", true, true, 450, u"78", u"参数长度超出驱动参数范围!", u"Error"},
        {"start 501", true, true, 501, u"78", u"参数地址不在驱动参数范围内!", u"Error"},
        {"start -1", true, true, -1, u"78", u"参数地址不在驱动参数范围内!", u"Error"},
        {"length -1", true, true, kStart, u"-1", u"参数长度超出驱动参数范围!", u"Error"},
        {"length 40", true, true, kStart, u"40", u"凸轮参数长度应为78，配置文件中为40!", u"Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the flag changes; the link stays open, so the refusal has to come from the flag.
        app.connected = c.connected ? 1 : 0;
        app.cfg.ecamAddresses[0].columns[2] = c.length;
        app.commError = 0;
        CamMessage message;
        EXPECT_FALSE(WriteCam(app, Input(c.drawn, c.start), spline, message));
        EXPECT_EQ(message.text, c.text);
        EXPECT_EQ(message.caption, c.caption);
        EXPECT_TRUE(message.error);
        if (c.drawn) {  // a read has the same refusals, bar the curve
            CamBlockContent content;
            // A marker value: a refused read must leave the caller's content as it was.
            content.masterPulses = 7;
            EXPECT_FALSE(ReadCam(app, c.start, content, message));
            EXPECT_EQ(message.text, c.text);
            EXPECT_EQ(content.masterPulses, 7);
        }
        // Every refusal comes before the first request, and it does not count as a communication
        // error, so commError stays 0.
        EXPECT_TRUE(f.sim().Requests().empty());
        EXPECT_EQ(app.commError, 0);
    }
}

TEST_F(CamTransfer, ACurveBeyondThirtyTwoBitsIsNotClipped) {
    CamPoints points = InitialCamPoints();
    // 3e9 is above the largest 32-bit value, 2147483647. One such point refuses the whole table
    // before anything is sent, since a clipped curve would move the drive differently from the one
    // drawn.
    points[3].y = 3e9;
    CCubicSplineInterpolation spline;
    ASSERT_TRUE(spline.Build(points));
    CamMessage message;
    EXPECT_FALSE(WriteCam(app, Input(), spline, message));
    EXPECT_NE(message.text.find(u"超出32位整数范围"), std::u16string::npos);
    EXPECT_TRUE(f.sim().Requests().empty());
}

TEST_F(CamTransfer, AFailedWriteStopsAtTheRefusingRegister) {
    CCubicSplineInterpolation spline;
    ASSERT_TRUE(spline.Build(InitialCamPoints()));
    // Register 325 is the high word of the first position, so the failure falls in the middle of a
    // value.
    f.sim().ExceptionForRegister(kStart + 5, 9);
    CamMessage message;
    EXPECT_FALSE(WriteCam(app, Input(), spline, message));
    EXPECT_EQ(message.text, Text(61) + u"地址325写入失败，失败代码:9, 代码解析:参数值超限");
    EXPECT_EQ(message.caption, u"Fail");
    EXPECT_EQ(app.commError, 1);
    EXPECT_EQ(Writes(), 5 + 4);  // five words, then four attempts at the sixth
    // Nothing is rolled back: the words before the failure stay in the drive, here the low word of
    // the first position. Nothing after it is sent, so register 326 is still 0.
    EXPECT_EQ(f.sim().Holding(kStart + 4), 1);
    EXPECT_EQ(f.sim().Holding(kStart + 6), 0);
}

TEST_F(CamTransfer, AFailedReadReportsTheLastFailedRequestAndKeepsNothing) {
    // Register 385 lies in the fourth request, which covers 380 to 397. The first request fails as
    // well, but reading goes on to the end and the later failure replaces the earlier one in the
    // message.
    f.sim().ExceptionForRegister(kStart + 65, 4);
    f.sim().DropReplies(4);  // the first request too, by time-out
    CamBlockContent content;
    content.positions[0] = 99;
    CamMessage message;
    EXPECT_FALSE(ReadCam(app, kStart, content, message));
    EXPECT_EQ(message.text,
              Text(60) + u"起始地址380读取18个数据失败，失败代码:4, 代码解析:无效地址");
    EXPECT_EQ(message.caption, u"Fail");
    EXPECT_EQ(app.commError, 1);
    EXPECT_EQ(content.positions[0], 99);
}

TEST_F(CamTransfer, BlockOperationsWithoutALinkSendNothing) {
    app.connected = 0;
    std::array<std::uint16_t, 3> words{};
    // A marker: without a link both calls return false and leave the caller's message alone, so
    // the caller has to supply the text.
    std::u16string message = u"old";
    EXPECT_FALSE(app.WriteRegisterBlock(kStart, words, message));
    EXPECT_FALSE(app.ReadRegisterBlock(words, kStart, message));
    EXPECT_EQ(message, u"old");
    EXPECT_TRUE(f.sim().Requests().empty());
}

// kelvaractl cam against the same drive.
class CamCli : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(f.started()); }
    CliRun Cam(std::vector<std::string> args) {
        args.insert(args.begin(), "cam");
        args.push_back("--cfg");
        args.push_back(SimFixture::DemoConfig().string());
        args.push_back("--device");
        args.push_back(f.path());
        return RunKelvaractl(args);
    }
    // Without content no file is made and only the path is returned. This serves for files the
    // command is to write and for an input that must be missing.
    std::string File(const char* name, const std::string& content = {}) {
        const auto p = f.dir() / name;
        if (!content.empty()) {
            std::ofstream(p) << content;
        }
        return p.string();
    }
    SimFixture f;
};

TEST_F(CamCli, WriteThenReadRoundTrip) {
    const std::string table =
        File("table.csv", "0,0\n60,100\n120,400\n180,900\n240,400\n300,100\n360,0\n");
    CliRun r =
        Cam({"write", "--points", table, "--master-pulses", "5000", "--slave-pulses", "-2.5"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The printed values are the words that went out.
    std::istringstream lines(r.out);
    for (int k = 0; k < 37; ++k) {
        int angle = 0;
        int value = 0;
        ASSERT_TRUE(lines >> angle >> value) << r.out;
        EXPECT_EQ(angle, 10 * k);
        // The words are joined as unsigned and only then made signed, so that a high word of
        // 0xFFFF gives a negative value.
        const auto low = f.sim().Holding(kStart + 4 + 2 * k);
        const auto high = f.sim().Holding(kStart + 5 + 2 * k);
        EXPECT_EQ(value, static_cast<std::int32_t>(low | (static_cast<std::uint32_t>(high) << 16)));
    }
    // Data on stdout, the outcome on stderr.
    EXPECT_EQ(r.out.find("凸轮参数写入成功!"), std::string::npos);
    EXPECT_NE(r.err.find("凸轮参数写入成功!"), std::string::npos);
    EXPECT_EQ(f.sim().Holding(kStart), 5000);
    EXPECT_EQ(f.sim().Holding(kStart + 2), 0xFFFE);  // -2.5 rounds to -2

    r = Cam({"read"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("master pulses\t5000\nslave pulses\t-2\n0\t0\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\n180\t900\n"), std::string::npos);  // a knot stays on the curve

    // With --csv the table goes to the file only; "-" is stdout.
    const std::string csv = File("back.csv");
    r = Cam({"read", "--csv", csv});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    r = Cam({"read", "--csv", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("# angle,position\n0,0\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\n180,900\n"), std::string::npos);

    // The read table can be written again unchanged, also with its header
    // written without the comment mark.
    const std::string bare = File("bare.csv", r.out.substr(2));
    // Each table now has 37 rows, one per position, and the curve passes through its own points,
    // so 180 degrees must come out as 900 again.
    for (const std::string& file : {csv, bare}) {
        r = Cam({"write", "--points", file});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("\n180\t900\n"), std::string::npos);
    }
}

TEST_F(CamCli, BadInputIsRefusedBeforeTheDriveIsTouched) {
    const std::string shortTable = File("short.csv", "0,1\n90,2\n180,3\n360,4\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* err;
    };
    // Mistakes in the arguments give status 2, problems with the table file give 1. The table of
    // four rows is too short, yet "abc" is reported first, so the arguments are checked before the
    // file is judged.
    const Case cases[] = {
        {{"write"}, 2, "write needs --points"},
        {{"read", "--points", shortTable}, 2, "read takes no --points"},
        {{"write", "--points", shortTable, "--master-pulses", "abc"}, 2, "needs a number"},
        {{"spin"}, 2, "give write or read"},
        {{"write", "--points", shortTable}, 1, "6 to 721 rows"},
        {{"write", "--points", File("none.csv")}, 1, "cannot read"},
    };
    for (const Case& c : cases) {
        const CliRun r = Cam(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.err << ": " << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    EXPECT_TRUE(f.sim().Requests().empty());
}

}  // namespace

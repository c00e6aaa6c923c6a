// Finding a drive whose rate and station are unknown, and the line's health
// figures against faults injected on purpose.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "link/line_stats.h"
#include "link/modbus_link.h"
#include "link_cli_run.h"
#include "support/sim_fixture.h"

namespace {

constexpr int kRates[] = {4800, 9600, 19200, 38400, 57600, 115200};

sim::SimOptions FixedRate(int baud, int station) {
    sim::SimOptions options;
    options.config = SimFixture::TestConfig();
    options.station = station;
    options.fixedBaud = baud;
    return options;
}

// A drive fixed to one rate answers a program at that rate only; at any other
// it hears garbage and no request of the program succeeds.
TEST(FixedRateDrive, AnswersOnlyAtItsOwnRate) {
    SimFixture fixture(FixedRate(19200, 3));
    ASSERT_TRUE(fixture.started());
    fixture.sim().SetHolding(5, 1234);
    for (int baud : kRates) {
        LinkOpenError error = LinkOpenError::Other;
        LinkPort* ctx = OpenLink(fixture.path(), baud, 3, &error);
        ASSERT_NE(ctx, nullptr) << baud;
        SetLinkTimeouts(ctx, 300, 300);
        std::uint16_t value = 0;
        int code = 0;
        const int got = ReadRegistersEx(ctx, 5, 1, &value, code);
        CloseLink(ctx);
        if (baud == 19200) {
            EXPECT_EQ(got, 1);
            EXPECT_EQ(value, 1234);
        } else {
            EXPECT_EQ(got, -1) << baud;
        }
    }
}

// Two drives at a station pair and rate picked at random (fixed seed, so a
// failure repeats); the scan lists exactly those two with what each says it
// is, whatever rates it also tries.
TEST(LineScan, FindsExactlyTheDrivesThatAreThere) {
    std::mt19937 random(20261214);
    std::vector<int> rates(std::begin(kRates), std::end(kRates));
    std::shuffle(rates.begin(), rates.end(), random);
    std::vector<int> stations(50);
    std::iota(stations.begin(), stations.end(), 1);
    std::shuffle(stations.begin(), stations.end(), random);
    stations.resize(2);
    const int baud = rates[0];
    sim::SimOptions options;
    options.cfgPath = SimFixture::DemoConfig();
    options.stations = stations;
    options.fixedBaud = baud;
    SimFixture fixture(options);
    ASSERT_TRUE(fixture.started());
    // The demo configuration's read-only P0-00 and P0-01 name the model and
    // the software version; each drive is given its own.
    for (int station : stations) {
        ASSERT_TRUE(fixture.sim().SelectStation(station));
        fixture.sim().SetHolding(0, static_cast<std::uint16_t>(1000 + station));
        fixture.sim().SetHolding(1, static_cast<std::uint16_t>(100 + station));
    }
    // The drives' rate second: the rate tried before it must not find a
    // ghost, and the scan must go on after the first drive.
    const std::string bauds = std::to_string(rates[1]) + "," + std::to_string(baud);
    const CliRun r = RunKelvaractl({"scan", "--device", fixture.path(), "--bauds", bauds, "--cfg",
                                    SimFixture::DemoConfig().string()});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<int> inOrder = stations;
    std::sort(inOrder.begin(), inOrder.end());
    std::string expected;
    for (int station : inOrder) {
        expected += "station " + std::to_string(station) + " baud " + std::to_string(baud) +
                    " model " + std::to_string(1000 + station) + " version " +
                    std::to_string(100 + station) + "\n";
    }
    EXPECT_EQ(r.out, expected) << "bauds " << bauds;
}

// A configuration named that cannot name the identity is refused as by every
// other command, not used to scan without it; a drive that refuses the
// identity registers is still listed, with '?'.
TEST(LineScan, IdentityNeedsTheConfigurationAndTheDrivesAnswer) {
    SimFixture fixture(FixedRate(9600, 7));
    ASSERT_TRUE(fixture.started());
    const std::filesystem::path noNames = fixture.dir() / "Define.cfg";
    {
        // A configuration without parameter tables names nothing.
        std::ofstream out(noNames, std::ios::binary);
        const char bom[] = "\xFF\xFE";
        out.write(bom, 2);
    }
    const CliRun plain = RunKelvaractl({"scan", "--device", fixture.path(), "--bauds", "9600",
                                        "--stations", "6-8", "--cfg", noNames.string()});
    EXPECT_EQ(plain.status, 2) << plain.err;
    EXPECT_NE(plain.err.find("no parameter table"), std::string::npos) << plain.err;
    EXPECT_EQ(plain.out, "");

    fixture.sim().ExceptionForRegister(1, 2);
    const CliRun refused =
        RunKelvaractl({"scan", "--device", fixture.path(), "--bauds", "9600", "--stations", "7",
                       "--cfg", SimFixture::DemoConfig().string()});
    EXPECT_EQ(refused.status, 0) << refused.err;
    EXPECT_EQ(refused.out, "station 7 baud 9600 model " +
                               std::to_string(static_cast<std::int16_t>(fixture.sim().Holding(0))) +
                               " version ?\n");
}

// A corrupted reply is no drive to list, but it shows something is there:
// the scan says where and what it heard.
TEST(LineScan, ACorruptedReplyIsReportedWithStationAndRate) {
    SimFixture fixture(FixedRate(9600, 7));
    ASSERT_TRUE(fixture.started());
    fixture.sim().CorruptCrc(1);
    const CliRun r =
        RunKelvaractl({"scan", "--device", fixture.path(), "--bauds", "9600", "--stations", "6-8",
                       "--cfg", SimFixture::DemoConfig().string()});
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("station 7 at 9600 bit/s: heard a reply that failed its CRC check"),
              std::string::npos)
        << r.err;
}

TEST(LineScan, SilentLineAndBadListsFail) {
    SimFixture fixture(FixedRate(9600, 7));
    ASSERT_TRUE(fixture.started());
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {{"--bauds", "9600", "--stations", "1-6,8"}, 1},  // the drive is not among them
        {{"--bauds", "9600,1234"}, 2},
        {{"--stations", "0-5"}, 2},
        {{"--stations", "5-3"}, 2},
        {{"--bauds", ""}, 2},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"scan", "--device", fixture.path()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun r = RunKelvaractl(args);
        EXPECT_EQ(r.status, c.status) << c.args.back() << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.args.back();
    }
}

class LineHealth : public ::testing::Test {
protected:
    LineHealth() : fixture(FixedRate(0, 1)) {}
    void SetUp() override {
        ASSERT_TRUE(fixture.started());
        LinkOpenError error = LinkOpenError::Other;
        ctx = OpenLink(fixture.path(), 115200, 1, &error);
        ASSERT_NE(ctx, nullptr);
        SetLinkTimeouts(ctx, 300, 300);
        ResetLineStats();
    }
    void TearDown() override { CloseLink(ctx); }
    void Reads(int count) {
        for (int i = 0; i < count; ++i) {
            std::uint16_t value = 0;
            int code = 0;
            ReadRegistersEx(ctx, 2, 1, &value, code);
        }
    }

    SimFixture fixture;
    LinkPort* ctx = nullptr;
};

// Every kind of fault in turn, a few of each: each counter holds exactly what
// was injected, and the requests are all of them.
TEST_F(LineHealth, CountersEqualTheInjectedFaults) {
    Reads(2);
    fixture.sim().DropReplies(2);
    Reads(2);
    fixture.sim().CorruptCrc(3);
    Reads(3);
    fixture.sim().AnswerFromStation(1, 9);
    Reads(1);
    fixture.sim().ExceptionForRegister(2, 9);
    Reads(2);
    fixture.sim().ExceptionForRegister(2, 4);
    Reads(1);
    fixture.sim().ClearFaults();
    Reads(1);

    const LineStats s = CurrentLineStats();
    EXPECT_EQ(s.requests, 12U);
    EXPECT_EQ(s.replies, 3U);
    EXPECT_EQ(s.timeouts, 2U);
    EXPECT_EQ(s.crcFailures, 3U);
    EXPECT_EQ(s.otherStation, 1U);
    EXPECT_EQ(s.exceptions, (std::map<int, std::uint64_t>{{4, 1}, {9, 2}}));
    // Round trips of the six replies (exception replies included), none of the rest.
    EXPECT_EQ(s.timedReplies, 6U);
    EXPECT_GT(s.lastRoundTrip.count(), 0);
    EXPECT_GE(s.worstRoundTrip, s.lastRoundTrip);
    EXPECT_GE(s.worstRoundTrip, s.MeanRoundTrip());

    ResetLineStats();
    EXPECT_EQ(CurrentLineStats().requests, 0U);
    EXPECT_TRUE(CurrentLineStats().exceptions.empty());
}

// --stats prints the figures after the command, also after a failed one.
TEST_F(LineHealth, CommandLinePrintsTheFigures) {
    CloseLink(ctx);
    const CliRun ok = RunKelvaractl({"read", "2", "1", "--device", fixture.path(), "--stats"});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_NE(ok.err.find("requests 1\nreplies 1\ntimeouts 0\ncrc failures 0\n"
                          "other station 0\nexceptions 0\nretries 0\nround trip ms last "),
              std::string::npos)
        << ok.err;
    fixture.sim().ExceptionForRegister(2, 9);
    const CliRun refused = RunKelvaractl({"read", "2", "1", "--device", fixture.path(), "--stats"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("requests 1\nreplies 0\n"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("exceptions 1 9:1\n"), std::string::npos) << refused.err;
}

// A command that tries again after lost replies counts each new attempt.
TEST_F(LineHealth, RetriesAfterLostRepliesAreCounted) {
    CloseLink(ctx);
    fixture.sim().DropReplies(2);
    const CliRun r = RunKelvaractl({"params", "get", "P0-00", "--device", fixture.path(), "--cfg",
                                    SimFixture::DemoConfig().string(), "--stats"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("requests 3\nreplies 1\ntimeouts 2\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\nretries 2\n"), std::string::npos) << r.err;
}

}  // namespace

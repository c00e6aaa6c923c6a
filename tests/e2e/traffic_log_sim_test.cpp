// The traffic log and kelvaractl --trace against the simulated drive: what
// the line really carried, and each failure with its own outcome.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "link/modbus_link.h"
#include "link/traffic_log.h"
#include "link_cli_run.h"
#include "support/params_drive.h"
#include "support/sim_fixture.h"

namespace {

using namespace std::chrono_literals;

// Sends reads through a LinkPort to a simulated drive and compares the rows the traffic log gained
// with the fault armed beforehand, then runs kelvaractl and compares its trace file with the
// requests the simulator received. The fixture opens the link for each test and seeds register 100
// with 42; ReadOnce returns the rows added since it was called. Order matters within a test,
// because a reply that misses its read surfaces in the rows of the next one. The trace tests
// disconnect ParamsDrive before handing its device to the command.
class TrafficSim : public ::testing::Test {
protected:
    static sim::SimOptions Options() {
        sim::SimOptions options;
        options.config = SimFixture::TestConfig();
        return options;
    }
    TrafficSim() : fixture(Options()) {}
    void SetUp() override {
        ASSERT_TRUE(fixture.started());
        LinkOpenError error = LinkOpenError::Other;
        ctx = OpenLink(fixture.path(), 115200, 1, &error);
        // A fatal failure in SetUp skips the test body, so the tests use ctx without checking it
        // again.
        ASSERT_NE(ctx, nullptr);
        // A reply delayed past this is given up, and caught while the link
        // waits for the line to fall silent (as long again).
        SetLinkTimeouts(ctx, 300, 500);
        fixture.sim().SetHolding(100, 42);
    }
    void TearDown() override { CloseLink(ctx); }

    std::vector<traffic::Record> ReadOnce() {
        // Taken before the read, so that rows left by earlier reads stay out of the result.
        const std::uint64_t before = traffic::LastSeq();
        std::uint16_t value = 0;
        // The return value is dropped on purpose: failing reads are wanted here too, and the rows
        // tell how each one ended.
        ReadRegisters(ctx, 100, 1, &value);
        return traffic::Since(before);
    }

    SimFixture fixture;
    LinkPort* ctx = nullptr;
};

std::vector<std::string> Outcomes(const std::vector<traffic::Record>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) {
        out.push_back(traffic::DirectionText(r.direction) + " " + traffic::OutcomeText(r));
    }
    return out;
}

TEST_F(TrafficSim, LateReplyAndCrcErrorShowTheirOutcome) {
    auto rows = ReadOnce();
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(traffic::Summary(rows[0]), "读 100 ×1");
    EXPECT_EQ(traffic::Summary(rows[1]), "读 100 ×1 = 42");
    // With position 0, rfind can match only at the start, so this is a prefix test and the text
    // after the prefix is left open.
    EXPECT_EQ(traffic::OutcomeText(rows[1]).rfind("应答 ", 0), 0U);
    EXPECT_GE(rows[1].timeUs, rows[0].timeUs);

    // Given up at its time-out; the reply that comes after it is waited out
    // before the next request and shown then, ahead of that request's rows.
    fixture.sim().DelayReplies(1, 450);
    // The 450 ms delay is past the 300 ms time-out but inside the second wait of the same length,
    // which ends near 600 ms. So this read fails, and the reply can still be caught by the next
    // one.
    rows = ReadOnce();
    EXPECT_EQ(Outcomes(rows), (std::vector<std::string>{"发 超时"}));
    rows = ReadOnce();
    // Three rows: the late reply that was cleared, then the new request and its answer.
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(traffic::OutcomeText(rows[0]), "迟到应答已清除");
    // Station, function, byte count, two data bytes and two CRC bytes make the 7.
    EXPECT_EQ(rows[0].bytes.size(), 7U);  // the whole owed reply: 1 word
    EXPECT_EQ(traffic::Summary(rows[2]), "读 100 ×1 = 42");

    fixture.sim().CorruptCrc(1);
    // A reply that arrives but is rejected marks both rows, the request and the reply. A time-out
    // leaves the request row alone, as nothing was received.
    EXPECT_EQ(Outcomes(ReadOnce()), (std::vector<std::string>{"发 CRC错误", "收 CRC错误"}));

    fixture.sim().AnswerFromStation(1, 9);
    rows = ReadOnce();
    EXPECT_EQ(Outcomes(rows), (std::vector<std::string>{"发 站号不符", "收 站号不符"}));
    // The comparison above does not stop the test when it fails, so the size is asserted before
    // rows[1] is used.
    ASSERT_EQ(rows.size(), 2U);
    // The row keeps the station that really answered, 9, though the link was opened for station 1.
    EXPECT_EQ(traffic::StationOf(rows[1]), 9);

    fixture.sim().DropReplies(1);
    EXPECT_EQ(Outcomes(ReadOnce()), (std::vector<std::string>{"发 超时"}));
}

// A file that cannot be opened gives an empty string and no error; the caller's comparison then
// fails on the missing frames.
std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The hex field of each sent row of a trace.
std::vector<std::string> SentFrames(const std::string& csv) {
    std::vector<std::string> out;
    std::istringstream in(csv);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, traffic::CsvHeader());
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream row(line);
        // The size is tested before getline, so reading stops after the fifth field and commas
        // further along the row do no harm.
        for (std::string f; fields.size() < 5 && std::getline(row, f, ',');) {
            fields.push_back(f);
        }
        if (fields.size() == 5 && fields[1] == "发") {
            out.push_back(fields[4]);
        }
    }
    return out;
}

TEST(TrafficTrace, TraceOfABackupIsTheRequestsItMade) {
    ParamsDrive drive;
    ParamsTestTables tables;
    tables[0] = ParamsRows(25);
    tables[1] = ParamsRows(12);
    tables[2] = ParamsRows(5);
    tables[3] = ParamsRows(3);
    tables[4] = ParamsRows(2);
    ASSERT_EQ(drive.Start(tables), "");
    drive.Disconnect();
    // Forgets what was sent while the drive was being set up, so that the list holds the command's
    // own requests.
    drive.sim().ClearRequests();
    const auto trace = drive.Dir() / "trace.csv";
    const CliRun run = RunKelvaractl({"--trace", trace.string(), "params", "backup",
                                      (drive.Dir() / "b.dat").string(), "--cfg",
                                      drive.ConfigPath().string(), "--device", drive.DevicePath()});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> requests;
    for (const auto& r : drive.sim().Requests()) {
        requests.push_back(traffic::Hex(r.bytes));
    }
    // Without this, an empty trace and an empty request list would compare equal and pass.
    ASSERT_FALSE(requests.empty());
    // Comparing whole vectors checks the bytes, the number and the order of the frames together.
    EXPECT_EQ(SentFrames(Slurp(trace)), requests);
}

TEST(TrafficTrace, TraceWithoutAFileIsRefused) {
    // --trace stands last, so no word follows it that could be taken as the file name.
    const CliRun run = RunKelvaractl({"status", "--trace"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--trace needs a file name"), std::string::npos) << run.err;
}

}  // namespace

namespace {

TEST(TrafficTrace, LineFiguresBlameASlowAdapter) {
    ParamsDrive drive;
    ParamsTestTables tables;
    tables[0] = ParamsRows(25);
    tables[1] = ParamsRows(12);
    tables[2] = ParamsRows(5);
    tables[3] = ParamsRows(3);
    tables[4] = ParamsRows(2);
    ASSERT_EQ(drive.Start(tables, 115200), "");
    drive.Disconnect();
    // Far above anything a loaded machine adds to a reply.
    drive.sim().SetAdapterLatency(60, 0);
    // The long time-out keeps the slowed replies from being given up: the backup still ends with
    // status 0, and the delay shows in the figures on stderr.
    const CliRun run = RunKelvaractl({"params", "backup", (drive.Dir() / "b.dat").string(), "--cfg",
                                      drive.ConfigPath().string(), "--device", drive.DevicePath(),
                                      "--timeout", "1000", "--stats"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The same lines as the window's line figures.
    EXPECT_NE(run.err.find("应答延时（请求发出到应答首字节，"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("USB 串口适配器的延迟计时器可能过高"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("/sys/bus/usb-serial/devices/"), std::string::npos) << run.err;
}

}  // namespace

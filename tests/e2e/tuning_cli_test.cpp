// The tuning assistant on the command line against the simulated drive, whose
// plant has resonances at 600 Hz and 900 Hz.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "base/register_map.h"
#include "drive/waveform/waveform_file.h"
#include "e2e/link_cli_run.h"
#include "support/params_cfg.h"
#include "support/sim_fixture.h"
#include "support/temp_dir.h"

namespace {

// Runs the spectrum, notch and shaping commands and checks the tab-separated table on stdout, the
// messages on stderr, and the registers and requests the simulator holds afterwards. Rows turns a
// table into numbers, TuningCli::Run adds the device and time-out, and WritesIn counts the write
// requests. Each test gets its own simulated drive, but within a test the notch registers carry
// over from one command to the next, which the repeated runs depend on. The shaping test works
// from a recording file it computes itself, so it passes no device.
std::vector<std::vector<double>> Rows(const std::string& text) {
    std::vector<std::vector<double>> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::vector<double> row;
        for (std::string f; std::getline(fields, f, '\t');) {
            // Text that is not a number becomes 0 here, so a stray message line on stdout would
            // show up as an extra row in the size checks.
            row.push_back(std::strtod(f.c_str(), nullptr));
        }
        rows.push_back(row);
    }
    return rows;
}

class TuningCli : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(drive.started()); }

    CliRun Run(std::vector<std::string> args) {
        // args is a copy, so adding the shared options leaves the caller's list alone.
        args.insert(args.end(), {"--device", drive.path(), "--timeout", "1000"});
        return RunKelvaractl(args);
    }

    SimFixture drive;  // the demo configuration, station 1
};

TEST_F(TuningCli, SpectrumListsTheResonancesHighestFirst) {
    const CliRun r = Run({"spectrum"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = Rows(r.out);
    ASSERT_EQ(rows.size(), 2u) << r.out;
    // The tolerance of 4 Hz is one step of the spectrum.
    EXPECT_NEAR(rows[0][0], 600, 4);
    EXPECT_NEAR(rows[1][0], 900, 4);
    EXPECT_GT(rows[0][1], rows[1][1]);
}

// "--csv -" is the whole spectrum on stdout, as for every other command, and
// no file named "-" is made.
TEST_F(TuningCli, SpectrumCsvDashIsStdout) {
    const TempDir dir;
    const auto cwd = std::filesystem::current_path();
    // A relative file name resolves against the working directory, so a file wrongly named "-"
    // would land in the temporary folder, where it is looked for below.
    std::filesystem::current_path(dir.path());
    const CliRun r = Run({"spectrum", "--csv", "-"});
    // Restored before the first ASSERT, which would leave the function early and keep later tests
    // in the temporary folder.
    std::filesystem::current_path(cwd);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "-"));
    ASSERT_EQ(r.out.rfind("hz,value\n", 0), 0u) << r.out;
    // One line for each value plus the heading line.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), regmap::kSpectrumValues + 1);
}

TEST_F(TuningCli, NotchApplyLowersTheHighestResonanceByTenDecibels) {
    const CliRun suggest = Run({"notch", "suggest", "--cfg", SimFixture::DemoConfig().string()});
    ASSERT_EQ(suggest.status, 0) << suggest.err;
    EXPECT_EQ(drive.sim().Holding(regmap::kNotchFirst), 0) << "a suggestion writes nothing";

    const CliRun apply = Run({"notch", "apply", "--notch", "1"});
    ASSERT_EQ(apply.status, 0) << apply.err;
    const auto rows = Rows(apply.out);
    ASSERT_EQ(rows.size(), 1u) << apply.out;
    EXPECT_EQ(rows[0][0], 1);
    // Column 0 is the notch number, column 1 its frequency, column 2 the value written to the
    // notch's third register, and column 4 the attenuation in decibels.
    EXPECT_NEAR(rows[0][1], 600, 4);
    EXPECT_GE(rows[0][4], 10.0) << "attenuation measured after the write";
    EXPECT_EQ(drive.sim().Holding(regmap::kNotchFirst), 1);
    // Exact, unlike the check against 600 Hz: the printed row must be what the drive now holds.
    EXPECT_EQ(drive.sim().Holding(regmap::kNotchFirst + 1), rows[0][1]);
    EXPECT_EQ(drive.sim().Holding(regmap::kNotchFirst + 2), rows[0][2]);
    // Each notch takes three registers, so offset 3 is the switch of the second one.
    EXPECT_EQ(drive.sim().Holding(regmap::kNotchFirst + 3), 0) << "notch 2 untouched";

    // The drive's own next measurement agrees: 600 Hz no longer stands out.
    const CliRun after = Run({"spectrum"});
    ASSERT_EQ(after.status, 0) << after.err;
    for (const auto& row : Rows(after.out)) {
        // The margin of 20 Hz is five spectrum steps, so a shoulder left beside the notch would
        // fail as well.
        EXPECT_GT(std::abs(row[0] - 600), 20) << after.out;
    }
}

std::size_t WritesIn(const std::vector<sim::SimRequest>& requests) {
    std::size_t n = 0;
    for (const auto& r : requests) {
        // Byte 1 of a Modbus RTU request is the function code: 0x06 writes one register, 0x10
        // writes several. The size test keeps a one-byte frame from being read past its end.
        n += r.bytes.size() > 1 && (r.bytes[1] == 0x06 || r.bytes[1] == 0x10) ? 1 : 0;
    }
    return n;
}

TEST_F(TuningCli, NotchApplyStartsFromTheNotchesInPlaceAndASecondApplyWritesNothing) {
    // A notch that is on stays where it is, and a free one takes the highest resonance not yet
    // covered. With notch 1 at 601 Hz, notch 2 gets 900 Hz. With notch 1 at 300 Hz, 600 Hz is
    // still uncovered and goes to notch 2, which leaves none for 900 Hz.
    const struct {
        const char* name;
        // Two groups of three, one for each notch, with the switch first and the frequency second.
        std::array<std::uint16_t, 6> start;  // registers 155..160
        double notch1Hz;                     // after the first apply
        double notch2Hz;
    } cases[] = {
        {"none", {0, 0, 100, 0, 0, 100}, 600, 900},
        {"one on a resonance", {1, 601, 14, 0, 0, 100}, 601, 900},
        {"both on", {1, 601, 14, 1, 900, 10}, 601, 900},
        {"one off-resonance", {1, 300, 50, 0, 0, 100}, 300, 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 6; ++i) {
            // All six registers are set anew, which wipes out what the previous case's apply
            // wrote.
            drive.sim().SetHolding(155 + i, c.start[static_cast<std::size_t>(i)]);
        }
        const CliRun first = Run({"notch", "apply"});
        ASSERT_EQ(first.status, 0) << first.err;
        EXPECT_EQ(drive.sim().Holding(155), 1);
        EXPECT_NEAR(drive.sim().Holding(156), c.notch1Hz, 12);
        EXPECT_EQ(drive.sim().Holding(158), 1);
        EXPECT_NEAR(drive.sim().Holding(159), c.notch2Hz, 12);

        // Cleared between the two runs, so the count below covers the second apply alone.
        drive.sim().ClearRequests();
        const CliRun second = Run({"notch", "apply"});
        // Having nothing to write counts as success, with the reason on stderr and no table rows.
        EXPECT_EQ(second.status, 0) << second.err;
        EXPECT_EQ(WritesIn(drive.sim().Requests()), 0u) << second.err;
        EXPECT_NE(second.err.find("nothing to write"), std::string::npos) << second.err;
        EXPECT_TRUE(second.out.empty()) << second.out;
    }
}

TEST_F(TuningCli, NotchSuggestSaysOldAndNewOfEachRegister) {
    drive.sim().SetHolding(156, 601);
    drive.sim().SetHolding(157, 14);
    drive.sim().SetHolding(155, 1);
    const CliRun r = Run({"notch", "suggest"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = Rows(r.out);
    ASSERT_EQ(rows.size(), 1u) << r.out;
    EXPECT_EQ(rows[0][0], 2) << "notch 1 already covers 600 Hz";
    EXPECT_NEAR(rows[0][1], 900, 4);
    // Read from the simulator, so the test does not depend on which frequency the configuration
    // starts with.
    const std::string held = std::to_string(drive.sim().Holding(159));
    // The pattern stops after the first digit of the new frequency, so 900 and 904 both match.
    EXPECT_NE(r.err.find("P1-59 (register 159): " + held + " -> 9"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("P1-58 (register 158): 0 -> 1"), std::string::npos) << r.err;
    // Notch 1 keeps its values, and a register that does not change is not listed.
    EXPECT_EQ(r.err.find("register 156"), std::string::npos) << r.err;
    EXPECT_EQ(drive.sim().Holding(158), 0) << "a suggestion writes nothing";
}

TEST_F(TuningCli, NotchApplyWithoutLimitsInTheConfigurationProposesButDoesNotWrite) {
    // A configuration without parameter rows for the notch registers.
    ParamsTestTables tables;
    // These rows include none for P1-56 and P1-57, so the command has no limits for the frequency
    // it wants to write.
    tables[1] = ParamsRows(10);
    std::filesystem::create_directories(drive.dir() / "bare");
    const auto cfg = WriteParamsConfig(drive.dir() / "bare", tables);
    const CliRun r = Run({"notch", "apply", "--cfg", cfg.string()});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("no rows for P1-56 and P1-57"), std::string::npos) << r.err;
    EXPECT_EQ(WritesIn(drive.sim().Requests()), 0u);
    EXPECT_EQ(drive.sim().Holding(155), 0);
}

TEST_F(TuningCli, ARefusedWriteStopsWithThePagesMessage) {
    // Writes refused, reads answered: the notches in place are read first.
    drive.sim().ExceptionForFunction(0x06, 4);
    const CliRun r = Run({"notch", "apply", "--notch", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("第一陷波滤波频率写入失败"), std::string::npos) << r.err;
    // The message names the frequency as the failed write. The switch must come after it, or a
    // refusal could leave a notch turned on with settings it never received.
    EXPECT_EQ(drive.sim().Holding(regmap::kNotchFirst), 0) << "the switch is never turned on";
}

TEST_F(TuningCli, ShapingReadsTheVibrationLeftInARecording) {
    // Channel 2 rings at 14 Hz with a damping of 0.08 after a move that ends
    // at 200 ms; the other lines stay flat. One sample every 2 ms.
    WaveformFile file = DefaultWaveformFile(2);
    const double w = 2 * std::numbers::pi * 14.0;
    for (int i = 0; i < 600; ++i) {
        // t counts from the end of the move: sample i lies at 2(i + 1) ms, so i = 99 is 200 ms and
        // t is about 0.
        const double t = (i + 1) * 0.002 - 0.2;
        // Every line gets a point for each sample, so they stay equally long; the value of channel
        // 2 is then replaced.
        for (auto& line : file.lines) {
            line.points.push_back(0.0);
        }
        // A ramp up to the end of the move, then a decaying cosine. 0.0064 is 0.08 squared, which
        // gives the slightly lower frequency of a damped oscillation. The --channel option counts
        // from 1, so channel 2 is lines[1].
        file.lines[1].points.back() =
            t < 0 ? 500.0 * t / 0.2
                  : 300.0 * std::exp(-0.08 * w * t) * std::cos(w * std::sqrt(1 - 0.0064) * t);
    }
    const auto kvw = drive.dir() / "ring.kvw";
    ASSERT_TRUE(WriteWaveformFile(kvw, file));

    // Starting at 210 ms leaves the ramp out of the analysis, since it would not fit a decaying
    // vibration.
    const CliRun r = RunKelvaractl(
        {"shaping", "suggest", "--kvw", kvw.string(), "--channel", "2", "--from", "210"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = Rows(r.out);
    ASSERT_GE(rows.size(), 3u) << r.out;
    EXPECT_NEAR(rows[0][1], 14.0, 0.28) << "frequency within 2 %";
    // The damping may be off by 20 %, as 0.016 is a fifth of 0.08.
    EXPECT_NEAR(rows[1][1], 0.08, 0.016);
    EXPECT_NEAR(rows[2][1], 0.08, 0.015)
        << "the first choice has a ratio near the damping: " << r.out;

    // Channel 1 holds only zeros, so the command must give a reason and status 1 instead of a
    // suggestion.
    const CliRun flat = RunKelvaractl(
        {"shaping", "suggest", "--kvw", kvw.string(), "--channel", "1", "--from", "210"});
    EXPECT_EQ(flat.status, 1);
    EXPECT_NE(flat.err.find("no decaying vibration"), std::string::npos) << flat.err;
}

}  // namespace

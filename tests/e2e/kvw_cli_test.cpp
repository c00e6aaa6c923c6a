// kelvaractl kvw on recordings made here with known content: a sine of known
// amplitude and frequency, a first-order step, and the texts, CSV and picture
// the commands make of them.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "config/read_cfg_file.h"
#include "drive/waveform/scope_recording.h"
#include "drive/waveform/waveform_file.h"
#include "link_cli_run.h"
#include "support/sim_fixture.h"
#include "support/temp_dir.h"

namespace {

// Makes one recording and one configuration for each test, runs the kelvaractl kvw subcommands on
// them, and compares their text, CSV and PNG output with values worked out from the formulas
// behind the samples. The constructor writes both files before a test body starts, and the tests
// share nothing but those files. With --cfg the channels get the names, units and scales written
// here; without it the demo configuration names them. The sample formulas, the 2 ms period and the
// 0.1 scale therefore fix most numbers expected further down, and changing one means working those
// out again.
std::string ReadText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Empty parts in the middle are kept, but an empty last one is dropped: "a,,b" gives three parts
// and "a," gives one. Text ending in a newline thus splits into its lines with no extra one.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::stringstream in(s);
    std::string part;
    while (std::getline(in, part, sep)) {
        parts.push_back(part);
    }
    return parts;
}

// Configuration whose recordable variables carry a unit and a scale after the name.
std::filesystem::path WriteConfig(const std::filesystem::path& dir) {
    const std::u16string text =
        u"Kelvara kvw test\r\n[<0>]\r\n[t0]0\r\n#END\r\n[<15>]\r\n"
        u"#[INT16S][2048][转速][rpm][1][]\r\n#[INT16S][2050][转矩][%][0.1][]\r\n#END\r\n";
    const auto path = dir / "Define.cfg";
    std::ofstream out(path, std::ios::binary);
    for (char16_t c : text) {
        // Each 16-bit unit is written low byte first, so 'K' becomes 4B 00 whatever the byte order
        // of the machine. The file must be opened as binary, or some platforms would change the
        // line ends inside the pairs.
        out.put(static_cast<char>(c & 0xFF));
        out.put(static_cast<char>(c >> 8));
    }
    return path;
}

class KvwCommand : public testing::Test {
protected:
    KvwCommand() {
        // Channel 1: 25 Hz sine of amplitude 400 around 100 (2 ms period, 2000
        // points = 4 s). Channel 2 (torque, x0.1): first-order step from 0 to
        // 1000 raw at 1000 ms with a time constant of 50 ms. Channels 3, 4 hidden.
        WaveformFile f = DefaultWaveformFile(2);
        // The channels take configuration rows 0 and 1, counted from zero; -1 leaves the other two
        // without a variable.
        f.comboSelection = {0, 1, -1, -1};
        for (int i = 0; i < 2000; ++i) {
            // The first sample lies at 2 ms, not at 0, and the last at 4000 ms. The sample at
            // index 499 is the one at 1000 ms.
            const double t = (i + 1) * 2.0;
            // One period is 40 ms, or 20 samples, and samples fall on its peaks at 10 and 30 ms.
            // The extremes are therefore exactly 500 and -300, with no gap between sample and
            // peak.
            f.lines[0].points.push_back(
                std::round(100.0 + 400.0 * std::sin(2 * std::numbers::pi * 25.0 * t / 1000.0)));
            // Raw values, ten times what the commands print with the configuration made here. At
            // 1000 ms exactly the exponential form also gives 0, so the first sample above zero is
            // the one at 1002 ms.
            f.lines[1].points.push_back(t < 1000.0 ? 0.0
                                                   : 1000.0 * (1 - std::exp(-(t - 1000.0) / 50.0)));
        }
        // These ranges hold both curves whole, -300 to 500 and 0 to 1000 raw, so neither runs out
        // of the picture that the PNG test searches for their colours.
        f.lines[0].viewMax = f.lines[0].homeMax = 1000;
        f.lines[0].viewMin = f.lines[0].homeMin = -1000;
        f.lines[1].viewMax = f.lines[1].homeMax = 1100;
        f.lines[1].viewMin = f.lines[1].homeMin = -100;
        f.lines[2].visible = false;
        f.lines[3].visible = false;
        kvw_ = dir_.path() / "rec.kvw";
        // EXPECT and not ASSERT, because GoogleTest's fatal checks return from the function and
        // cannot be used in a constructor.
        EXPECT_TRUE(WriteWaveformFile(kvw_, f));
        cfg_ = WriteConfig(dir_.path());
    }

    // Holds the recording, the configuration and the tests' output files, so it has to live as
    // long as the paths below are in use.
    TempDir dir_;
    std::filesystem::path kvw_;
    std::filesystem::path cfg_;
};

TEST_F(KvwCommand, InfoNamesChannelsPointsPeriodAndDuration) {
    const CliRun r = RunKelvaractl({"kvw", "info", kvw_.string(), "--cfg", cfg_.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("channels\t2\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("channel 1\t转速\trpm\t2000 points\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("channel 2\t转矩\t%\t2000 points\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("period_ms\t2\n"), std::string::npos);
    EXPECT_NE(r.out.find("duration_ms\t4000\n"), std::string::npos);
}

TEST_F(KvwCommand, WithoutCfgTheConfigurationTheOtherCommandsUseNamesTheChannels) {
    // As `record` leaves it: no --cfg given later, the demo configuration of
    // the tree names the variable rows the recording keeps.
    CReadCfgFile demo;
    ASSERT_TRUE(demo.ReadConfigFile(SimFixture::DemoConfig(), nullptr));
    const ScopeChannel first = DescribeChannel(&demo, 0, 1);
    const ScopeChannel second = DescribeChannel(&demo, 1, 2);
    // Makes sure that the demo configuration really names row 0. If it gave the plain CH1, the
    // search further down for a missing CH1 would contradict the expected name.
    ASSERT_NE(first.name, "CH1");
    const CliRun info = RunKelvaractl({"kvw", "info", kvw_.string()});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("channel 1\t" + first.name + "\t" +
                            (first.unit.empty() ? "-" : first.unit) + "\t"),
              std::string::npos)
        << info.out;
    EXPECT_EQ(info.out.find("CH1"), std::string::npos) << info.out;
    // With "-" as the output the table goes to standard output, where csv.out picks it up.
    const CliRun csv = RunKelvaractl({"kvw", "csv", kvw_.string(), "-"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    // CSV and stats write the unit in brackets after the name and leave the brackets out when
    // there is none; info prints "-" in its own column instead.
    const std::string title2 =
        second.unit.empty() ? second.name : second.name + " [" + second.unit + "]";
    EXPECT_EQ(csv.out.substr(0, csv.out.find('\n')),
              "time_ms," +
                  (first.unit.empty() ? first.name : first.name + " [" + first.unit + "]") + "," +
                  title2);
    const CliRun stats = RunKelvaractl({"kvw", "stats", kvw_.string()});
    ASSERT_EQ(stats.status, 0) << stats.err;
    EXPECT_EQ(stats.out.substr(0, stats.out.find('\n')), "channel\tmin\tmax\tpp\tmean\trms\thz");
    EXPECT_NE(stats.out.find("\n" + title2 + "\t"), std::string::npos) << stats.out;
}

TEST_F(KvwCommand, StatsOfTheSineAndTheScaledStep) {
    const CliRun r = RunKelvaractl(
        {"kvw", "stats", kvw_.string(), "--cfg", cfg_.string(), "--from", "0", "--to", "1000"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto lines = Split(r.out, '\n');
    ASSERT_EQ(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines[0], "channel\tmin\tmax\tpp\tmean\trms\thz");
    // With the titles gone, index 0 is channel 1 and index 1 is channel 2.
    lines.erase(lines.begin());
    const auto sine = Split(lines[0], '\t');
    ASSERT_EQ(sine.size(), 7u) << lines[0];
    EXPECT_EQ(sine[0], "转速 [rpm]");
    EXPECT_EQ(sine[1], "-300");
    EXPECT_EQ(sine[2], "500");
    EXPECT_EQ(sine[3], "800");
    EXPECT_EQ(sine[4], "100");  // 25 whole periods
    // Offset and sine: sqrt(100^2 + 400^2 / 2), rounding of the samples aside.
    EXPECT_NEAR(std::stod(sine[5]), std::sqrt(100.0 * 100.0 + 400.0 * 400.0 / 2), 0.5);
    // The offset of 100 must not count as a tone; what is measured is the 40 ms period.
    EXPECT_NEAR(std::stod(sine[6]), 25.0, 0.01);
    // Before the step the torque channel is flat zero: no tone.
    EXPECT_EQ(lines[1], "转矩 [%]\t0\t0\t0\t0\t0\t0");
}

TEST_F(KvwCommand, StepOfTheTorqueChannelInItsUnit) {
    const CliRun r = RunKelvaractl(
        {"kvw", "step", kvw_.string(), "--cfg", cfg_.string(), "--channel", "2", "--from", "900"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<std::string, std::string> v;
    for (const auto& line : Split(r.out, '\n')) {
        const auto kv = Split(line, '\t');
        // A result without a value would fail here too, since Split drops an empty last part.
        ASSERT_EQ(kv.size(), 2u) << line;
        v[kv[0]] = kv[1];
    }
    EXPECT_EQ(v["initial"], "0 %");
    // stod reads the leading number and ignores the unit behind it. The recording runs on for 3000
    // ms after the step, 60 time constants, so the curve has reached its end value.
    EXPECT_NEAR(std::stod(v["final"]), 100.0, 0.01);  // 1000 raw x 0.1
    // From 10 to 90 percent of the step: the curve passes them 50 ln(10/9) and 50 ln 10 ms after
    // its start, and the difference is 50 ln 9, about 109.9 ms.
    EXPECT_NEAR(std::stod(v["rise_ms"]), 50.0 * std::log(9.0), 1.0);
    EXPECT_EQ(v["overshoot_percent"], "0");
    // Settled 50 ms x ln 50 after the step, counted from the range start at 900 ms.
    EXPECT_NEAR(std::stod(v["settled_at_ms"]), 1000.0 + 50.0 * std::log(50.0), 1.0);
    // ln 50 belongs to a band of 2 percent, which the curve enters about 195.6 ms after the step.
    // Adding the 100 ms between the range start and the step gives about 295.6.
    EXPECT_NEAR(std::stod(v["settling_ms"]), 100.0 + 50.0 * std::log(50.0), 1.0);

    // The range ends before the step, so the channel is zero throughout. The command is well
    // formed but has no result to give, hence status 1 and not 2.
    const CliRun flat =
        RunKelvaractl({"kvw", "step", kvw_.string(), "--channel", "2", "--to", "900"});
    EXPECT_EQ(flat.status, 1);
    EXPECT_NE(flat.err.find("no step"), std::string::npos) << flat.err;
}

TEST_F(KvwCommand, CsvOfARangeWithNamesUnitsAndScaledValues) {
    const auto csv = dir_.path() / "out.csv";
    const CliRun r = RunKelvaractl({"kvw", "csv", kvw_.string(), csv.string(), "--cfg",
                                    cfg_.string(), "--from", "1000", "--to", "1006"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = Split(ReadText(csv), '\n');
    // The titles and the samples at 1000, 1002, 1004 and 1006 ms: both ends of the range are
    // included.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "time_ms,转速 [rpm],转矩 [%]");
    EXPECT_EQ(lines[1].substr(0, 5), "1000,");
    EXPECT_EQ(Split(lines[1], ',')[2], "0");
    EXPECT_EQ(lines[4].substr(0, 5), "1006,");
    // Six milliseconds into the step, 100 x (1 - e^-0.12) is about 11.308. Channel 2's samples
    // were not rounded when recorded, which allows the narrow tolerance below.
    const double expect = 100.0 * (1 - std::exp(-6.0 / 50.0));
    EXPECT_NEAR(std::stod(Split(lines[4], ',')[2]), expect, 1e-6);

    // Without --cfg the configuration the other commands find names them.
    const CliRun plain = RunKelvaractl({"kvw", "csv", kvw_.string(), csv.string()});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const auto all = Split(ReadText(csv), '\n');
    // The titles and all 2000 samples. The file of the first export is replaced; adding to it
    // would give 2006 lines.
    EXPECT_EQ(all.size(), 2001u);
    EXPECT_EQ(all[0].find("CH1"), std::string::npos) << all[0];
}

TEST_F(KvwCommand, PngIsAValidPictureWithTheChannelColours) {
    const auto png = dir_.path() / "out.png";
    const CliRun r = RunKelvaractl(
        {"kvw", "png", kvw_.string(), png.string(), "--width", "300", "--height", "200"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string bytes = ReadText(png);
    // The signature takes 8 bytes and the IHDR chunk 25: length 4, type 4, content 13 and checksum
    // 4. The fixed offsets below need at least these.
    ASSERT_GT(bytes.size(), 33u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // PNG numbers have their high byte first: 300 is 00 00 01 2C. The cast to an unsigned byte
    // comes first, since a plain char above 7F could be negative and its sign bits would spoil the
    // sum.
    auto u32 = [&](std::size_t at) {
        return (std::uint32_t(std::uint8_t(bytes[at])) << 24) |
               (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
               (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint8_t(bytes[at + 3]);
    };
    EXPECT_EQ(bytes.substr(12, 4), "IHDR");
    EXPECT_EQ(u32(16), 300u);
    EXPECT_EQ(u32(20), 200u);
    // IDAT follows IHDR (25 bytes); inflate it and look for the red and green lines.
    ASSERT_EQ(bytes.substr(37, 4), "IDAT");
    const std::uint32_t len = u32(33);
    // Each row is one filter byte and 300 pixels of three bytes, 901 in all, times 200 rows.
    // uncompress fails if the picture needs more room, and the size check after it catches one
    // that is too small.
    std::vector<std::uint8_t> raw((300 * 3 + 1) * 200);
    uLongf rawSize = raw.size();
    ASSERT_EQ(
        uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(bytes.data() + 41), len),
        Z_OK);
    ASSERT_EQ(rawSize, raw.size());
    int red = 0, green = 0, blue = 0;
    for (std::size_t row = 0; row < 200; ++row) {
        for (std::size_t x = 0; x < 300; ++x) {
            // The 1 steps over the row's filter byte. Bytes are compared as stored, which gives
            // colours for rows of filter type 0, where PNG keeps the plain values.
            const auto* p = &raw[row * 901 + 1 + x * 3];
            red += p[0] == 255 && p[1] == 0 && p[2] == 0;
            green += p[0] == 0 && p[1] == 255 && p[2] == 0;
            blue += p[0] == 0 && p[1] == 0 && p[2] == 255;
        }
    }
    EXPECT_GT(red, 50);
    EXPECT_GT(green, 50);
    EXPECT_EQ(blue, 0) << "hidden channel 3 is not drawn";
}

TEST_F(KvwCommand, BadInputIsRefusedWithAReason) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    const auto damaged = dir_.path() / "cut.kvw";
    {
        const std::string whole = ReadText(kvw_);
        // The temporary stream is closed at the end of this statement, so the shortened file is
        // complete on disk before a command opens it.
        std::ofstream(damaged, std::ios::binary) << whole.substr(0, 500);
    }
    // Status 2 is for a command line that is wrong in itself, 1 for a sound one that fails on its
    // file. Channel 5 is therefore refused with 2, being no channel number, but channel 3 with 1,
    // because it is this recording that hides it.
    const Case cases[] = {
        {{"kvw", "info"}, 2, "subcommand"},
        {{"kvw", "show", kvw_.string()}, 2, "unknown subcommand"},
        {{"kvw", "step", kvw_.string()}, 2, "--channel"},
        {{"kvw", "step", kvw_.string(), "--channel", "5"}, 2, "--channel"},
        {{"kvw", "stats", kvw_.string(), "--from", "abc"}, 2, "--from"},
        {{"kvw", "stats", kvw_.string(), "--from", "10", "--to", "5"}, 2, "--from"},
        {{"kvw", "csv", kvw_.string()}, 2, "OUT"},
        {{"kvw", "info", (dir_.path() / "none.kvw").string()}, 1, "cannot read"},
        {{"kvw", "info", damaged.string()}, 1, "cut.kvw"},
        {{"kvw", "step", kvw_.string(), "--channel", "3"}, 1, "not shown"},
    };
    for (const auto& c : cases) {
        const CliRun r = RunKelvaractl(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back();
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

}  // namespace

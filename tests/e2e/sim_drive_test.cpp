// The drive's behaviour behind its registers: factory values and permanent
// storage across a restart, JOG, the spectrum with its notches, and wire time.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include "sim/rtu_crc.h"
#include "support/sim_fixture.h"

namespace {

using Bytes = SimFixture::Bytes;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Talks to the simulated drive in Modbus RTU frames over its line and checks the effect through
// Holding, which looks at the registers directly. Transact takes a frame without its CRC and the
// length of the expected reply: 8 bytes for the echo of a write, 5 for a refusal, which carries
// the function code with its top bit set and an error code. Every test builds its own SimFixture,
// so registers and stored values do not leak from one to the next.
sim::SimOptions Options() {
    sim::SimOptions options;
    options.config = SimFixture::TestConfig();
    return options;
}

// Builds a single-register write for station 1, high bytes first and without CRC: Write(100, 42)
// is 01 06 00 64 00 2A.
Bytes Write(int address, int value) {
    return {0x01,
            0x06,
            static_cast<std::uint8_t>(address >> 8),
            static_cast<std::uint8_t>(address & 0xFF),
            static_cast<std::uint8_t>((value >> 8) & 0xFF),
            static_cast<std::uint8_t>(value & 0xFF)};
}

// An accepted write is answered by an exact echo, six bytes plus two of CRC. A mismatch is
// recorded, but the test goes on.
void ExpectWritten(SimFixture& f, int address, int value) {
    EXPECT_EQ(f.Transact(Write(address, value), 8), SimFixture::WithCrc(Write(address, value)))
        << "write " << value << " to " << address;
}

TEST(SimDrive, StoredParametersSurviveARestartAndFactoryRestoresDefaults) {
    SimFixture f(Options());
    ExpectWritten(f, 100, 42);
    ExpectWritten(f, 5, 1500);
    // Makes the store command the first entry in the log, which at(0) relies on below.
    f.sim().ClearRequests();
    // Writing 1 to register 65535 stores the parameters permanently.
    ExpectWritten(f, 65535, 1);
    // The drive takes its time, as an EEPROM write does.
    EXPECT_GE(Clock::now() - f.sim().Requests().at(0).lastByte, milliseconds(100));
    ExpectWritten(f, 101, 7);  // not stored

    f.Restart();
    EXPECT_EQ(f.sim().Holding(100), 42);
    EXPECT_EQ(f.sim().Holding(5), 1500);
    // Written after the store, so the restart brings back the old value.
    EXPECT_EQ(f.sim().Holding(101), 0);

    // Register 65534 restores the factory values at once, without another restart.
    ExpectWritten(f, 65534, 1);
    EXPECT_EQ(f.sim().Holding(100), 0);
    EXPECT_EQ(f.sim().Holding(5), 100);  // JOG speed leaves the factory at 100 rpm
    // Only 1 means anything to these two registers.
    EXPECT_EQ(f.Transact(Write(65534, 2), 5), SimFixture::WithCrc({0x01, 0x86, 9}));
    // 0xFF 0xFF is register 65535 again: it takes commands but cannot be read, and the answer is
    // 0x83 with code 2.
    EXPECT_EQ(f.Transact({0x01, 0x03, 0xFF, 0xFF, 0x00, 0x01}, 5),
              SimFixture::WithCrc({0x01, 0x83, 2}));
}

TEST(SimDrive, StoreThatCannotBeWrittenIsReported) {
    sim::SimOptions options = Options();
    // Declared before the fixture so that the folder outlives the drive using it.
    TempDir dir;
    // The folder in between is never created, so the file cannot be opened for writing.
    options.storePath = dir.path() / "missing-dir" / "store";
    SimFixture f(options);
    EXPECT_EQ(f.Transact(Write(65535, 1), 5), SimFixture::WithCrc({0x01, 0x86, 8}));
}

TEST(SimDrive, JogRampsTheSpeedAndMovesThePosition) {
    SimFixture f(Options());
    // The JOG speed has to be in place before the move starts, as it is the speed waited for
    // below.
    ExpectWritten(f, 5, 600);
    ExpectWritten(f, 6, 100);
    ExpectWritten(f, 7, 100);
    const auto position = [&f] {
        // A signed 32-bit value with its low word in 2049 and its high word in 2050: words 1 and 1
        // make 65537.
        return static_cast<std::int32_t>(f.sim().Holding(2049) | (f.sim().Holding(2050) << 16));
    };
    const std::int32_t before = position();
    ExpectWritten(f, 61165, 1);
    EXPECT_EQ(f.sim().Holding(61165), 1);
    // One deadline of ten seconds covers all three ramps together.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (f.sim().Holding(2048) != 600 && Clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(5));
    }
    EXPECT_EQ(f.sim().Holding(2048), 600);
    EXPECT_GT(position(), before);
    EXPECT_GT(static_cast<std::int16_t>(f.sim().Holding(2051)), 0);  // current flows

    // 0xFFFF is -1 as a signed word and runs the axis backwards; 0 stops it.
    ExpectWritten(f, 61165, 0xFFFF);
    // The register holds -600 as 64936, so it has to be read as signed before comparing.
    while (static_cast<std::int16_t>(f.sim().Holding(2048)) != -600 && Clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(5));
    }
    EXPECT_EQ(static_cast<std::int16_t>(f.sim().Holding(2048)), -600);
    ExpectWritten(f, 61165, 0);
    while (f.sim().Holding(2048) != 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(5));
    }
    EXPECT_EQ(f.sim().Holding(2048), 0);
}

// The 1030 bytes are station and function, a length word, 1024 data bytes and the CRC. A reply of
// another size gives an empty vector, so callers check for 256 values before indexing.
std::vector<double> Spectrum(SimFixture& f) {
    const Bytes reply = f.Transact({0x01, 0x66, 0x08, 0x00, 0x00, 0x09, 0x00, 0x00}, 1030);
    EXPECT_EQ(reply.size(), 1030U);
    if (reply.size() != 1030U) {
        return {};
    }
    EXPECT_TRUE(sim::CrcMatches(reply.data(), reply.size()));
    EXPECT_EQ(SimFixture::Word(reply, 2), 1024);
    std::vector<double> values;
    for (std::size_t k = 0; k < 256; ++k) {
        // Each value is 16.16 fixed point, high word first: 0x0001 and 0x8000 give 98304 / 65536 =
        // 1.5.
        const auto raw = static_cast<std::int32_t>(
            (static_cast<std::uint32_t>(SimFixture::Word(reply, 4 + 4 * k)) << 16) |
            SimFixture::Word(reply, 6 + 4 * k));
        values.push_back(raw / 65536.0);
    }
    return values;
}

TEST(SimDrive, NotchOnTheResonanceLowersThePeak) {
    SimFixture f(Options());
    const std::vector<double> before = Spectrum(f);
    ASSERT_EQ(before.size(), 256U);
    // Value k is 4 (k + 1) Hz; the strongest resonance is at 600 Hz.
    const auto peak = std::max_element(before.begin(), before.end()) - before.begin();
    // 600 / 4 - 1 = 149.
    EXPECT_EQ(peak, 149);

    ExpectWritten(f, 155, 1);
    ExpectWritten(f, 156, 600);
    ExpectWritten(f, 157, 1);  // 1 % left at the centre
    const std::vector<double> after = Spectrum(f);
    ASSERT_EQ(after.size(), 256U);
    EXPECT_LT(after[149], before[149] / 10);
    // Value 20 lies at 4 * 21 = 84 Hz.
    EXPECT_NEAR(after[20], before[20], before[20] * 0.1);  // far from the notch little changes

    // The second notch on the second resonance (900 Hz, k = 224).
    ExpectWritten(f, 158, 1);
    ExpectWritten(f, 159, 900);
    ExpectWritten(f, 160, 1);
    // Compared with the spectrum that already has the first notch, so only the second one can
    // explain the drop.
    EXPECT_LT(Spectrum(f)[224], after[224] / 10);
}

TEST(SimDrive, WireTimeEmulationPacesTheReply) {
    sim::SimOptions options = Options();
    options.wireBaud = 9600;
    // The 2 ms before the reply come on top of the 273.96 ms of wire time, which keeps the total
    // above the 274 checked below.
    options.turnaroundUs = 2000;
    SimFixture f(options);
    f.Fd(9600);
    const auto sent = Clock::now();
    // 8 request bytes and 255 reply bytes at 10 bits each: 274 ms on the line.
    const Bytes reply = f.Transact({0x01, 0x03, 0x00, 0x00, 0x00, 0x7D}, 255);
    const auto took = Clock::now() - sent;
    ASSERT_EQ(reply.size(), 255U);
    EXPECT_TRUE(sim::CrcMatches(reply.data(), reply.size()));
    // Only a lower bound: a busy machine can make the exchange longer, but not shorter.
    EXPECT_GE(took, milliseconds(274));
}

TEST(SimDrive, WireTimeFollowsTheBaudRateTheProgramSets) {
    sim::SimOptions options = Options();
    // Takes the pace from the rate set on the line instead of a fixed number, so the same exchange
    // lasts twice as long as at 9600.
    options.wireBaud = sim::SimOptions::kWireFollowLine;
    SimFixture f(options);
    f.Fd(4800);
    // Confirms that the drive has seen the new rate before the timing starts.
    EXPECT_EQ(f.sim().LineBaud(), 4800);
    const auto sent = Clock::now();
    // 8 + 255 bytes at 4800 bit/s: 548 ms on the line.
    const Bytes reply = f.Transact({0x01, 0x03, 0x00, 0x00, 0x00, 0x7D}, 255);
    const auto took = Clock::now() - sent;
    ASSERT_EQ(reply.size(), 255U);
    EXPECT_TRUE(sim::CrcMatches(reply.data(), reply.size()));
    EXPECT_GE(took, milliseconds(548));
}

}  // namespace

// The simulated drive's parts on their own: sample timing, spectrum and notch,
// register rules, parameter storage, fault switches, the control commands.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "sim/control_channel.h"
#include "sim/drive_state.h"
#include "sim/fault_switches.h"
#include "sim/param_store.h"
#include "sim/rtu_crc.h"
#include "sim/sampler.h"
#include "sim/sim_drive.h"
#include "sim/spectrum_model.h"
#include "support/sim_fixture.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

TEST(SimSampler, InstantsAreWholePeriodsOfElapsedTime) {
    struct Case {
        Clock::duration elapsed;
        Clock::duration period;
        std::uint64_t due;
    } cases[] = {
        {milliseconds(0), milliseconds(1), 0},          {microseconds(999), milliseconds(1), 0},
        {milliseconds(1), milliseconds(1), 1},          {microseconds(10500), milliseconds(2), 5},
        {milliseconds(100000), milliseconds(7), 14285}, {milliseconds(-5), milliseconds(1), 0},
    };
    // Division rounds down, so a period counts once it has fully passed: 10.5 ms at 2 ms gives 5,
    // and 100000 ms at 7 ms gives 14285 (14285.7 cut). An elapsed time below zero gives 0 instead
    // of wrapping to a huge unsigned count.
    for (const auto& c : cases) {
        EXPECT_EQ(sim::Sampler::InstantsDue(c.elapsed, c.period), c.due);
    }
}

// The sampler has no thread in this test: samples are taken when Advance is called, which must
// make up the instants since the call before. The channel sampled is the counter itself, so a lost
// or doubled instant shows as a break in the run of numbers.
TEST(SimSampler, LateWakeUpCatchesUpExactly) {
    const auto t0 = Clock::now();
    sim::Sampler sampler(t0, 100000);
    const std::uint16_t setup[8] = {1, 3, 4200, 0, 0, 0, 0, 0};
    sampler.Start(setup, t0);
    auto read = [&sampler](int address, Clock::time_point at) {
        return address == 4200 ? sampler.Counter(at) : std::uint16_t{0};
    };
    // Wake-ups at uneven times, one of them very late.
    for (int ms : {1, 2, 7, 8, 400, 401, 1000}) {
        // The step from 8 to 400 ms alone owes 131 samples, for instants 9, 12, ... 399.
        sampler.Advance(t0 + milliseconds(ms), read);
    }
    std::vector<std::uint16_t> all;
    // Fetch hands over the buffered words in pieces and removes them, so the loop ends with an
    // empty piece.
    for (auto words = sampler.Fetch(); !words.empty(); words = sampler.Fetch()) {
        EXPECT_LE(words.size(), 540U);
        all.insert(all.end(), words.begin(), words.end());
    }
    ASSERT_EQ(all.size(), 333U);  // instants 3, 6, ... 999
    // Neighbours differ by 1 although the instants lie 3 ms apart: while sampling runs, the
    // counter counts instants, not milliseconds. The cast keeps the comparison right across the
    // wrap from 65535 to 0.
    for (std::size_t i = 1; i < all.size(); ++i) {
        EXPECT_EQ(all[i], static_cast<std::uint16_t>(all[i - 1] + 1));
    }
    // Stopped, the counter goes back to counting milliseconds.
    sampler.Stop(t0 + milliseconds(1000));
    EXPECT_EQ(sampler.Counter(t0 + milliseconds(1010)),
              static_cast<std::uint16_t>(sampler.Counter(t0 + milliseconds(1000)) + 10));
}

TEST(SimSampler, CounterWrapsAndFullBufferCounts) {
    const auto t0 = Clock::now();
    sim::Sampler sampler(t0, 10);
    sampler.SetCounter(65534, t0);
    // 65534 + 3 = 65537, which is 1 in 16 bits.
    EXPECT_EQ(sampler.Counter(t0 + milliseconds(3)), 1);
    const std::uint16_t setup[8] = {1, 1, 4200, 2048, 0, 0, 0x0001, 0};  // 3 words a frame
    sampler.Start(setup, t0);
    sampler.Advance(t0 + milliseconds(10), [](int, Clock::time_point) { return std::uint16_t{1}; });
    // Ten instants fall due at 1 ms. A fourth frame would need 12 words, so it is dropped whole
    // and one word stays free; a partial frame would shift the channels of what follows.
    EXPECT_EQ(sampler.BufferedWords(), 9U);  // three whole frames fit in 10 words
    // Overflows counts lost frames, not words: 10 due less 3 kept.
    EXPECT_EQ(sampler.Overflows(), 7U);
}

TEST(SimSpectrum, NotchCutsOnlyAroundItsFrequency) {
    sim::NotchSetting notch{true, 600.0, 1.0};
    // depthPercent is the share of the signal left at the centre: 1 % gives a gain of 0.01, 100 %
    // changes nothing and 0 % removes the tone.
    EXPECT_NEAR(sim::NotchGain(notch, 600.0), 0.01, 0.001);
    EXPECT_GT(sim::NotchGain(notch, 100.0), 0.95);
    EXPECT_GT(sim::NotchGain(notch, 1000.0), 0.8);
    notch.depthPercent = 100.0;
    EXPECT_NEAR(sim::NotchGain(notch, 600.0), 1.0, 1e-9);
    notch.depthPercent = 0.0;
    EXPECT_LT(sim::NotchGain(notch, 600.0), 1e-6);
    // The switch wins over the depth, which is still 0 here.
    notch.on = false;
    EXPECT_EQ(sim::NotchGain(notch, 600.0), 1.0);
    // Bins are 4 Hz apart and bin 0 is already 4 Hz, so bin i stands at 4 * (i + 1).
    EXPECT_EQ(sim::SpectrumFrequency(0), 4.0);
    EXPECT_EQ(sim::SpectrumFrequency(255), 1024.0);
}

TEST(SimSpectrum, WordsAreQ16HighWordFirst) {
    // Each value is scaled by 65536 into a signed 32-bit number: 1.5 becomes 0x00018000, and -1.0
    // becomes 0xFFFF0000 in two's complement.
    EXPECT_EQ(sim::SpectrumWords({1.5, -1.0, 0.0}),
              (std::vector<std::uint16_t>{0x0001, 0x8000, 0xFFFF, 0x0000, 0x0000, 0x0000}));
    const auto values = sim::MeasureSpectrum({}, {}, 1);
    ASSERT_EQ(values.size(), 256U);
    EXPECT_NE(values, sim::MeasureSpectrum({}, {}, 2));  // noise differs per measurement
}

class SimRegisters : public ::testing::Test {
protected:
    SimRegisters() : state(SimFixture::TestConfig(), dir.path() / "store", 1000, Clock::now()) {}
    // Declared before state, whose constructor takes a path in it; members are destroyed in
    // reverse, so the directory outlives the state.
    TempDir dir;
    sim::DriveState state;
    std::uint16_t setup[8] = {0, 1, 0, 0, 0, 0, 0, 0};
};

// Code 0 means accepted. Limits are compared as signed numbers: register 0 takes 0xFF9C (-100) but
// refuses 0xFF9B (-101), just as it takes 100 and refuses 101.
TEST_F(SimRegisters, WriteRulesGiveTheDrivesCodes) {
    struct Case {
        int address;
        int value;
        int code;
    } cases[] = {
        {0, 100, 0},     {0, 101, 9},       {0, 0xFF9C, 0},   {0, 0xFF9B, 9},   {1, 0, 6},
        {20, 0, 4},      {499, 0, 4},       {156, 0xFFFF, 0}, {320, 0x8000, 0}, {397, 1, 0},
        {398, 1, 4},     {2048, 0, 6},      {4200, 0, 6},     {4096, 2, 9},     {4097, 0, 9},
        {4097, 1001, 9}, {4103, 0xFFFF, 0}, {61165, 1, 0},    {61165, 2, 9},    {61165, 0xFFFF, 0},
        {65534, 1, 0},   {65535, 0, 9},     {500, 0, 4},      {4104, 0, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(state.CheckWrite(c.address, static_cast<std::uint16_t>(c.value), setup), c.code)
            << c.address << " = " << c.value;
    }
}

TEST_F(SimRegisters, ReadRulesAndStateWords) {
    // The first and last address of each readable block, and the two readable addresses that stand
    // alone.
    for (int a : {0, 499, 2048, 2081, 4096, 4103, 4200, 61165}) {
        EXPECT_EQ(state.CheckRead(a), 0) << a;
    }
    // Mostly the direct neighbours of those blocks. 65534 is refused here although a write of 1 to
    // it is accepted.
    for (int a : {500, 2047, 2082, 4095, 4104, 4199, 4201, 65534, 65535}) {
        EXPECT_EQ(state.CheckRead(a), 2) << a;
    }
    const auto now = Clock::now();
    state.SetAlarmCode(31, now);
    EXPECT_EQ(state.Read(2058, now), 31);
    state.Force(2060, 77, now);
    EXPECT_EQ(state.Read(2060, now), 77);
}

TEST(SimParamStore, RoundTripAndFactoryValues) {
    TempDir dir;
    sim::ParameterWords words{};
    words[0] = 1;
    words[499] = 0xFFFF;
    const auto path = dir.path() / "store";
    ASSERT_TRUE(sim::SaveParameters(path, words, nullptr));
    // Starts as zeros, so the match below can come only from the file.
    sim::ParameterWords loaded{};
    ASSERT_TRUE(sim::LoadParameters(path, loaded));
    EXPECT_EQ(loaded, words);
    // Nothing but the store itself is left in the directory.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // load.
    std::ofstream(dir.path() / "other") << "not a store\n";
    EXPECT_FALSE(sim::LoadParameters(dir.path() / "other", loaded));
    EXPECT_FALSE(sim::LoadParameters(dir.path() / "missing", loaded));
    std::string error;
    // The parent directory "no" does not exist; saving reports that instead of creating it.
    EXPECT_FALSE(sim::SaveParameters(dir.path() / "no" / "store", words, &error));
    EXPECT_FALSE(error.empty());

    sim::SimConfig config = SimFixture::TestConfig();
    config.parameters[10].minimum = 5;  // 0 is below the limits: the lower limit
    config.parameters[11].minimum = -20;
    config.parameters[11].maximum = -10;
    // A starting value outside its limits moves to the nearer one: 0 becomes 5 for register 10,
    // and -10, the upper limit, for register 11.
    const auto factory = sim::FactoryValues(config);
    EXPECT_EQ(factory[10], 5);
    EXPECT_EQ(static_cast<std::int16_t>(factory[11]), -10);
    EXPECT_EQ(factory[5], 100);
    EXPECT_EQ(factory[6], 200);
}

TEST(SimFaultSwitches, CountsWearOffAndCombine) {
    sim::FaultSwitches faults;
    std::vector<std::uint8_t> base{0x01, 0x03, 0x02, 0x00, 0x05};
    sim::AppendCrc(base);
    // Each fault has its own count, and one reply uses up one of each: the first gets all three,
    // the second just the delay, the third none.
    faults.AnswerFromStation(1, 9);
    faults.CorruptCrc(1);
    faults.DelayReplies(2, 50);
    auto reply = base;
    auto plan = faults.Apply(reply);
    EXPECT_TRUE(plan.send);
    EXPECT_EQ(plan.delayMs, 50);
    EXPECT_EQ(reply[0], 9);
    EXPECT_FALSE(sim::CrcMatches(reply.data(), reply.size()));
    // Apply edits the bytes in place, so each round needs a fresh copy.
    reply = base;
    plan = faults.Apply(reply);
    EXPECT_EQ(reply, base);
    EXPECT_EQ(plan.delayMs, 50);
    reply = base;
    EXPECT_EQ(faults.Apply(reply).delayMs, 0);

    faults.ExceptionForRegister(10, 4);
    // The arguments are a first register and a count: 5 registers from 5 end at 9, 6 reach
    // register 10. Asking does not wear this fault off; it holds until Clear.
    EXPECT_EQ(faults.ExceptionFor(5, 5), 0);
    EXPECT_EQ(faults.ExceptionFor(5, 6), 4);
    EXPECT_EQ(faults.ExceptionFor(10, 1), 4);
    EXPECT_EQ(faults.ExceptionFor(11, 100), 0);
    faults.Clear();
    EXPECT_EQ(faults.ExceptionFor(10, 1), 0);
}

TEST(SimFaultSwitches, AnAlteredEchoIsAWellFormedReplyToAWriteOnly) {
    sim::FaultSwitches faults;
    std::vector<std::uint8_t> read{0x01, 0x03, 0x02, 0x00, 0x05};
    sim::AppendCrc(read);
    std::vector<std::uint8_t> write{0x01, 0x06, 0x00, 0x64, 0x00, 0x05};
    sim::AppendCrc(write);
    faults.AlterEchoes(1);
    // The read reply goes first to show that it does not use up the single count: the write after
    // it is still altered.
    auto reply = read;
    faults.Apply(reply);
    EXPECT_EQ(reply, read) << "a read reply is no echo";
    reply = write;
    faults.Apply(reply);
    EXPECT_NE(reply, write);
    // With a valid CRC and the first four bytes unchanged, the difference lies in the value, so a
    // master notices it only by comparing the echo with what it sent.
    EXPECT_TRUE(sim::CrcMatches(reply.data(), reply.size()));
    EXPECT_EQ(std::vector<std::uint8_t>(reply.begin(), reply.begin() + 4),
              std::vector<std::uint8_t>(write.begin(), write.begin() + 4))
        << "station, function and address as sent";
    reply = write;
    faults.Apply(reply);
    EXPECT_EQ(reply, write) << "worn off";
}

TEST(SimControl, CommandsAnswerOkValuesOrErrors) {
    sim::SimOptions options;
    options.config = SimFixture::TestConfig();
    SimFixture f(options);
    struct Case {
        const char* line;
        const char* answer;
    } cases[] = {
        {"set 100 5", "ok"},
        {"get 100", "5"},
        {"set 101 -1", "ok"},
        {"get 101", "65535"},
        {"alarm 12", "ok"},
        {"get 2058", "12"},
        {"drop 3", "ok"},
        {"crc 1", "ok"},
        {"truncate 1 2", "ok"},
        {"station 1 7", "ok"},
        {"echo 1", "ok"},
        {"echo", "error: usage: echo N"},
        {"exception reg 100 9", "ok"},
        {"exception fn 3 2", "ok"},
        {"delay 1 300", "ok"},
        {"garbage 01 02 ff", "ok"},
        {"clear", "ok"},
        {"input 3 1", "ok"},
        {"coil 2 0", "ok"},
        {"overflows", "0"},
        {"get", "error: usage: get ADDR"},
        {"drop -1", "error: usage: drop N"},
        {"garbage zz", "error: usage: garbage HEX..."},
        {"fly", "error: unknown command fly"},
        {"", "error: empty command"},
    };
    // The lines run in order against one drive, so each get reads what an earlier line left: -1 is
    // stored as a 16-bit word and comes back as 65535.
    for (const auto& c : cases) {
        EXPECT_EQ(sim::RunControlCommand(f.sim(), c.line), c.answer) << c.line;
    }
}

}  // namespace

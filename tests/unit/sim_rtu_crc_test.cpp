/*
 * Checks the checksum of the simulated serial line and the cutting of a byte stream into requests.
 * Test requests are built with a real checksum, pushed into a framer and taken out again one cut
 * at a time. The flag given to Next says whether the line has gone silent: without silence an
 * unfinished request is held back, with it whatever is pending is handed out.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "sim/rtu_crc.h"
#include "sim/rtu_framer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes WithCrc(Bytes frame) {
    sim::AppendCrc(frame);
    return frame;
}

TEST(SimCrc, MatchesTheDrivesRequestExamples) {
    EXPECT_EQ(WithCrc({0x03, 0x55}), (Bytes{0x03, 0x55, 0xC1, 0x7F}));
    EXPECT_EQ(WithCrc({0x01, 0x66, 0x08, 0x00, 0x00, 0x09, 0x00, 0x00}),
              (Bytes{0x01, 0x66, 0x08, 0x00, 0x00, 0x09, 0x00, 0x00, 0x56, 0x8B}));
    const Bytes reply{0x03, 0x55, 0x00, 0x04, 0x12, 0x34, 0xAB, 0xCD, 0x0E, 0xC8};
    EXPECT_TRUE(sim::CrcMatches(reply.data(), reply.size()));
    // 0x90 is function 0x10 with the top bit set, the Modbus form of an exception reply; the code
    // it carries is 6.
    const Bytes exception{0x03, 0x90, 0x06, 0x6D, 0xC2};
    EXPECT_TRUE(sim::CrcMatches(exception.data(), exception.size()));
    Bytes broken = reply;
    broken[5] ^= 1;
    EXPECT_FALSE(sim::CrcMatches(broken.data(), broken.size()));
}

// A length of 0 means more bytes are needed to tell, and -1 that the function is unknown. Function
// 0x10 is only known from its seventh byte, the data count: 7 + 16 + 2 checksum bytes make 25.
TEST(SimFramer, ExpectedLengthPerFunctionCode) {
    struct Case {
        Bytes head;
        int length;
    } cases[] = {
        {{0x01}, 0},
        {{0x01, 0x03}, 8},
        {{0x01, 0x06}, 8},
        {{0x01, 0x01}, 8},
        {{0x01, 0x02}, 8},
        {{0x01, 0x10, 0x10, 0x00, 0x00}, 0},
        {{0x01, 0x10, 0x10, 0x00, 0x00, 0x08, 0x10}, 25},
        {{0x01, 0x55}, 4},
        {{0x01, 0x66}, 10},
        {{0x01, 0x2B}, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sim::RtuFramer::ExpectedLength(c.head.data(), c.head.size()), c.length);
    }
}

class SimFramerCuts : public ::testing::Test {
protected:
    void Push(const Bytes& bytes) {
        framer.Push(bytes.data(), bytes.size(), std::chrono::steady_clock::now());
    }
    sim::RtuFramer framer;
};

TEST_F(SimFramerCuts, BackToBackRequestsAndGarbage) {
    const Bytes a = WithCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x01});
    const Bytes b = WithCrc({0x01, 0x55});
    Bytes stream{0x99, 0x98};
    stream.insert(stream.end(), a.begin(), a.end());
    stream.insert(stream.end(), b.begin(), b.end());
    Push(stream);

    // Stray bytes come out first as a cut of their own, marked skipped, and leave both requests
    // behind them intact.
    auto junk = framer.Next(false);
    ASSERT_TRUE(junk);
    EXPECT_TRUE(junk->skipped);
    EXPECT_EQ(junk->bytes, (Bytes{0x99, 0x98}));
    auto first = framer.Next(false);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->crcOk);
    EXPECT_EQ(first->bytes, a);
    auto second = framer.Next(false);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->bytes, b);
    EXPECT_FALSE(framer.Next(true));
}

TEST_F(SimFramerCuts, RequestInPiecesIsOneRequest) {
    const Bytes a = WithCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x01});
    Push({a.begin(), a.begin() + 3});
    EXPECT_FALSE(framer.Next(false));
    Push({a.begin() + 3, a.end()});
    auto cut = framer.Next(false);
    ASSERT_TRUE(cut);
    EXPECT_TRUE(cut->crcOk);
    EXPECT_EQ(cut->bytes, a);
}

TEST_F(SimFramerCuts, IncompleteRequestWaitsThenEndsWithSilence) {
    Push({0x01, 0x03, 0x00});
    EXPECT_FALSE(framer.Next(false));
    auto cut = framer.Next(true);
    ASSERT_TRUE(cut);
    // Silence ends the fragment as a failed request, not as skipped garbage.
    EXPECT_FALSE(cut->crcOk);
    EXPECT_FALSE(cut->skipped);
    EXPECT_FALSE(framer.HasPending());
}

// No length can be worked out for 0x2B, so only silence marks its end; the checksum is then tested
// over all the bytes.
TEST_F(SimFramerCuts, UnknownFunctionEndsWithSilence) {
    const Bytes odd = WithCrc({0x01, 0x2B, 0x0E, 0x01, 0x00});
    Push(odd);
    EXPECT_FALSE(framer.Next(false));
    auto cut = framer.Next(true);
    ASSERT_TRUE(cut);
    EXPECT_TRUE(cut->crcOk);
    EXPECT_EQ(cut->bytes, odd);
}

TEST_F(SimFramerCuts, EndlessGarbageIsBounded) {
    // A full buffer must be given up even without silence, or endless noise would never leave it.
    Push(Bytes(sim::RtuFramer::kMaxPending, 0xEE));
    auto cut = framer.Next(false);
    ASSERT_TRUE(cut);
    EXPECT_FALSE(framer.HasPending());
}

}  // namespace

// Drive-side sampling over the line: setup block, 0x55 fetches, the counter
// register 4200, the 540-word cap, overflow and stop.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "sim/rtu_crc.h"
#include "support/sim_fixture.h"

namespace {

using Bytes = SimFixture::Bytes;
using Words = std::vector<std::uint16_t>;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

sim::SimOptions Options(std::size_t bufferWords = 16384) {
    sim::SimOptions options;
    options.config = SimFixture::TestConfig();
    options.sampleBufferWords = bufferWords;
    return options;
}

// Writes the registers from 0x1000 (4096). The header announces 8 registers and 16 bytes, so words
// must hold exactly eight: start, period, four channel addresses, a mask of the 32-bit channels,
// and a last word that the tests leave at 0.
Bytes SetupRequest(const Words& words) {
    Bytes request{0x01, 0x10, 0x10, 0x00, 0x00, 0x08, 0x10};
    for (std::uint16_t w : words) {
        request.push_back(static_cast<std::uint8_t>(w >> 8));
        request.push_back(static_cast<std::uint8_t>(w & 0xFF));
    }
    return request;
}

// A failed ASSERT returns from this helper only, so the test that called it goes on.
void StartSampling(SimFixture& f, const Words& words) {
    ASSERT_EQ(f.Transact(SetupRequest(words), 8),
              SimFixture::WithCrc({0x01, 0x10, 0x10, 0x00, 0x00, 0x08}));
}

// One 0x55 exchange; the words of the reply.
Words Fetch(SimFixture& f) {
    f.Send(SimFixture::WithCrc({0x01, 0x55}));
    // The length is not known in advance: the first 4 bytes end with the data byte count n, then n
    // + 2 more bytes bring the data and the CRC. Three words give n = 6 and 12 bytes in total.
    Bytes reply = f.Receive(4, milliseconds(3000));
    EXPECT_EQ(reply.size(), 4U);
    if (reply.size() != 4) {
        return {};
    }
    const std::size_t n = SimFixture::Word(reply, 2);
    const Bytes rest = f.Receive(n + 2, milliseconds(3000));
    reply.insert(reply.end(), rest.begin(), rest.end());
    EXPECT_EQ(reply.size(), n + 6);
    EXPECT_TRUE(sim::CrcMatches(reply.data(), reply.size()));
    Words words;
    // The second bound keeps a reply that broke off from being read past its end; n = 0 yields no
    // words.
    for (std::size_t i = 0; i + 1 < n && 4 + i + 1 < reply.size(); i += 2) {
        words.push_back(SimFixture::Word(reply, 4 + i));
    }
    return words;
}

// Fetches until `until` returns true or a generous time-out passes.
template <typename Pred>
void FetchUntil(SimFixture& f, std::vector<Words>& replies, Pred until) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    // The predicate runs before the first fetch as well, so it has to cope with an empty list.
    while (!until() && Clock::now() < deadline) {
        replies.push_back(Fetch(f));
    }
    ASSERT_TRUE(until()) << "sampling did not deliver in time";
}

TEST(SimSampling, CounterChannelIsContinuousAcrossFetches) {
    SimFixture f(Options());
    StartSampling(f, {1, 1, 4200, 0, 0, 0, 0, 0});
    std::vector<Words> replies;
    std::size_t total = 0;
    FetchUntil(f, replies, [&] {
        total = 0;
        for (const auto& r : replies)
            total += r.size();
        // This is more than two full replies of 540 words, so the check spans at least two joins
        // between fetches.
        return total >= 1500;
    });
    std::uint16_t expected = 0;
    bool first = true;
    for (const auto& r : replies) {
        EXPECT_LE(r.size(), 540U);
        for (std::uint16_t w : r) {
            if (!first) {
                ASSERT_EQ(w, expected) << "a sample was lost or repeated";
            }
            first = false;
            expected = static_cast<std::uint16_t>(w + 1);
        }
    }
    EXPECT_EQ(f.sim().SampleOverflows(), 0U);
}

TEST(SimSampling, WideChannelsSendTheHighWordFirstInWholeFrames) {
    // In the setup below, mask 0x0005 has bits 0 and 2 set, which makes the first and third
    // channels 32 bits wide: 2 + 1 + 2 + 1 = 6 words. The period is 2, yet the counter must rise
    // by one a frame.
    SimFixture f(Options());
    // JOG at full speed so the 32-bit position soon passes 65535.
    f.sim().SetHolding(5, 3000);
    f.sim().SetHolding(6, 0);
    // 61165 is 0xEEED, the JOG command. It comes after register 5, whose 3000 reappears as the
    // speed word of the frames.
    f.sim().SetHolding(61165, 1);
    // Channels: position (32-bit), counter, position again (32-bit), speed: 6 words a frame.
    StartSampling(f, {1, 2, 2049, 4200, 2049, 2048, 0x0005, 0});
    std::vector<Words> replies;
    std::size_t frames = 0;
    FetchUntil(f, replies, [&] {
        frames = 0;
        for (const auto& r : replies)
            frames += r.size() / 6;
        return frames >= 200;
    });
    std::int64_t lastPosition = -1;
    std::uint16_t lastCount = 0;
    bool first = true;
    for (const auto& r : replies) {
        ASSERT_EQ(r.size() % 6, 0U) << "a reply cut a frame";
        for (std::size_t i = 0; i < r.size(); i += 6) {
            // Widened before the shift, since a high word of 0x8000 or more would overflow a
            // 32-bit int. Words 1 and 2 give 65538.
            const std::int64_t position = (static_cast<std::int64_t>(r[i]) << 16) | r[i + 1];
            EXPECT_EQ(r[i + 3], r[i]);
            EXPECT_EQ(r[i + 4], r[i + 1]);
            // With the halves swapped, the step from 65535 to 65536 would look like a fall from
            // 0xFFFF0000 to 1. Equal positions are allowed because the axis may not have moved
            // between two samples.
            EXPECT_GE(position, lastPosition) << "words of the 32-bit value out of order";
            if (!first) {
                EXPECT_EQ(r[i + 2], static_cast<std::uint16_t>(lastCount + 1));
            }
            EXPECT_EQ(r[i + 5], 3000);
            lastPosition = position;
            lastCount = r[i + 2];
            first = false;
        }
    }
    // As long as the high word is 0, the order of the two words is not really put to the test.
    EXPECT_GT(lastPosition, 65535);
}

TEST(SimSampling, OneReplyCarriesAtMost540WordsOfWholeFrames) {
    SimFixture f(Options());
    // 32 + 32 + 32 + 16 bit: 7 words a frame, so 77 frames (539 words) fit.
    StartSampling(f, {1, 1, 2049, 2049, 2049, 4200, 0x0007, 0});
    // Let more than 77 frames (at 1 ms each) collect.
    std::this_thread::sleep_for(milliseconds(200));
    std::vector<Words> replies{Fetch(f)};
    ASSERT_EQ(replies.back().size(), 539U);
    // The rest stays collected for the next fetch.
    const Words next = Fetch(f);
    ASSERT_GE(next.size(), 7U);
    EXPECT_EQ(next.size() % 7, 0U);
    const Words& before = replies.back();
    // Index 538 is the counter of the 77th frame (76 × 7 + 6), and index 6 is that of the first
    // frame in the next reply.
    EXPECT_EQ(next[6], static_cast<std::uint16_t>(before[538] + 1));
}

TEST(SimSampling, FullBufferCountsTheLostSamples) {
    SimFixture f(Options(600));
    StartSampling(f, {1, 1, 4200, 0, 0, 0, 0, 0});
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (f.sim().SampleOverflows() == 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(20));
    }
    ASSERT_GT(f.sim().SampleOverflows(), 0U);
    // The buffer kept its first 600 samples; what came after them was lost until
    // a fetch made room, so the counter jumps behind the 600th.
    Words all = Fetch(f);
    ASSERT_EQ(all.size(), 540U);
    std::vector<Words> replies;
    FetchUntil(f, replies, [&] {
        std::size_t total = all.size();
        for (const auto& r : replies)
            total += r.size();
        return total > 600;
    });
    for (const auto& r : replies) {
        // The first fetch took 540 words, so the 60 kept samples come next and all[600] is the
        // first one taken after the gap.
        all.insert(all.end(), r.begin(), r.end());
    }
    for (std::size_t i = 1; i < 600; ++i) {
        ASSERT_EQ(all[i], static_cast<std::uint16_t>(all[i - 1] + 1));
    }
    EXPECT_NE(all[600], static_cast<std::uint16_t>(all[599] + 1));
}

TEST(SimSampling, WritingZeroStops) {
    SimFixture f(Options());
    StartSampling(f, {1, 1, 4200, 0, 0, 0, 0, 0});
    std::vector<Words> replies;
    // The emptiness check comes first because back() on an empty vector is undefined.
    FetchUntil(f, replies, [&] { return !replies.empty() && !replies.back().empty(); });
    EXPECT_EQ(f.Transact({0x01, 0x06, 0x10, 0x00, 0x00, 0x00}, 8),
              SimFixture::WithCrc({0x01, 0x06, 0x10, 0x00, 0x00, 0x00}));
    // Two fetches clear up to 1080 words collected before the stop. The pause after them would let
    // new samples build up if sampling had gone on.
    Fetch(f);
    Fetch(f);
    std::this_thread::sleep_for(milliseconds(30));
    EXPECT_TRUE(Fetch(f).empty());
    EXPECT_EQ(f.sim().Holding(4096), 0);
}

TEST(SimSampling, SetupIsCheckedAndReadable) {
    SimFixture f(Options());
    // Period 0 cannot start, nor a start word other than 0 and 1.
    EXPECT_EQ(f.Transact(SetupRequest({1, 0, 4200, 0, 0, 0, 0, 0}), 5),
              SimFixture::WithCrc({0x01, 0x90, 9}));
    EXPECT_EQ(f.Transact(SetupRequest({2, 1, 4200, 0, 0, 0, 0, 0}), 5),
              SimFixture::WithCrc({0x01, 0x90, 9}));
    EXPECT_EQ(f.sim().Holding(4097), 0);
    StartSampling(f, {1, 10, 4200, 2048, 0, 0, 0, 0});
    const Bytes readBack = f.Transact({0x01, 0x03, 0x10, 0x00, 0x00, 0x08}, 21);
    ASSERT_EQ(readBack.size(), 21U);
    EXPECT_EQ(SimFixture::Word(readBack, 3), 1);
    EXPECT_EQ(SimFixture::Word(readBack, 5), 10);
    EXPECT_EQ(SimFixture::Word(readBack, 7), 4200);
    EXPECT_EQ(SimFixture::Word(readBack, 9), 2048);
}

TEST(SimSampling, CounterRunsWhileIdle) {
    SimFixture f(Options());
    const std::uint16_t a = f.sim().Holding(4200);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // Compared for a change and not for a rise, so a wrap to 0 counts as well.
    while (f.sim().Holding(4200) == a && Clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(2));
    }
    EXPECT_NE(f.sim().Holding(4200), a);
}

}  // namespace

// The link against a scripted peer on a pseudo-terminal: exact request bytes,
// the exception-code rule, the gap on the line and the traps of a real line.
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "link/link_requests_ex.h"
#include "link/modbus_link.h"
#include "support/pty_peer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Gives a test its own pseudo-terminal and a link opened on the slave side. Link calls block, so
// the peer's half of an exchange runs on a second thread while the test thread makes the call.
class LinkPty : public ::testing::Test {
protected:
    void Open(int baud, int station) {
        ASSERT_TRUE(peer.ok());
        // Starts at a value a good open does not leave, so the check for None below proves that
        // OpenLink wrote it.
        LinkOpenError error = LinkOpenError::Other;
        ctx = OpenLink(peer.slavePath(), baud, station, &error);
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(error, LinkOpenError::None);
        // Generous for a loaded machine; the tests about time-outs do not
        // depend on its length.
        SetLinkTimeouts(ctx, kTestTimeoutMs, 500);
    }
    static constexpr int kTestTimeoutMs = 1000;
    void SetUp() override { Open(115200, 3); }
    void TearDown() override { CloseLink(ctx); }

    // The peer reads a request of `requestLength` bytes and answers `reply`
    // (nothing when empty); the future gives the request as received.
    std::future<Bytes> Answer(std::size_t requestLength, Bytes reply) {
        // The async policy forces a real thread; a deferred task would not run until get(), after
        // the link call had already timed out. The arguments are captured by value because the
        // task outlives this function. Collect the future before starting another Answer, or two
        // threads would read the same peer.
        return std::async(std::launch::async, [this, requestLength, reply] {
            Bytes request = peer.Read(requestLength, 5s);
            if (!reply.empty()) {
                peer.Write(reply);
            }
            return request;
        });
    }

    // Waits until bytes the peer wrote are readable on the program's side, so a
    // test that needs stale input on the line really has it there.
    void WaitForInput() { ASSERT_TRUE(ctx->line->WaitInput(std::chrono::seconds(5))); }

    PtyPeer peer;
    // CloseLink sets this back to null through its argument, so a test may close the link and call
    // Open again on the same peer.
    LinkPort* ctx = nullptr;
};

TEST_F(LinkPty, BlockRequestsCarryTheDrivesBytes) {
    std::uint16_t words[600];
    // With an empty reply the call can only time out and return -1; the test is about the request.
    // The expected bytes include a literal CRC, low byte first, so a mistake in WithCrc could not
    // hide here.
    auto sample = Answer(4, {});
    EXPECT_EQ(ReadSampleBlock(ctx, words, 540), -1);
    EXPECT_EQ(sample.get(), (Bytes{0x03, 0x55, 0xC1, 0x7F}));

    // The station is fixed when the link is opened, so sending as station 1 needs a new link.
    CloseLink(ctx);
    Open(115200, 1);
    auto spectrum = Answer(10, {});
    EXPECT_EQ(ReadSpectrumBlock(ctx, words, 540), -1);
    EXPECT_EQ(spectrum.get(), (Bytes{0x01, 0x66, 0x08, 0x00, 0x00, 0x09, 0x00, 0x00, 0x56, 0x8B}));
}

TEST_F(LinkPty, SampleBlockReplies) {
    struct Case {
        const char* what;
        Bytes reply;
        int result;
        std::vector<std::uint16_t> words;
    };
    // The byte count takes two bytes, high byte first, and the result is in words: 0x0004 gives 2,
    // and 0x0005 also gives 2, with the last byte 0xC1 dropped. An exception reply carries the
    // function with its top bit set, 0x55 + 0x80 = 0xD5. The failing cases list no words, so only
    // their result is checked.
    const Case cases[] = {
        {"two words",
         {0x03, 0x55, 0x00, 0x04, 0x12, 0x34, 0xAB, 0xCD, 0x0E, 0xC8},
         2,
         {0x1234, 0xABCD}},
        {"count 0", WithCrc({0x03, 0x55, 0x00, 0x00}), 0, {}},
        {"odd count",
         WithCrc({0x03, 0x55, 0x00, 0x05, 0xA1, 0xA2, 0xB1, 0xB2, 0xC1}),
         2,
         {0xA1A2, 0xB1B2}},
        {"exception", {0x03, 0xD5, 0x04, 0xDE, 0x93}, -1, {}},
        {"wrong function code", WithCrc({0x03, 0x66, 0x00, 0x02, 0x00, 0x01}), -1, {}},
        {"bad CRC", {0x03, 0x55, 0x00, 0x04, 0x12, 0x34, 0xAB, 0xCD, 0x0E, 0xC9}, -1, {}},
        {"other station", WithCrc({0x04, 0x55, 0x00, 0x02, 0x00, 0x01}), -1, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::uint16_t> dest(540, 0);
        auto request = Answer(4, c.reply);
        EXPECT_EQ(ReadSampleBlock(ctx, dest.data(), 540), c.result) << c.what;
        // Waits for the peer's thread to finish before the next case starts another reader.
        request.get();
        for (std::size_t k = 0; k < c.words.size(); ++k) {
            EXPECT_EQ(dest[k], c.words[k]) << c.what;
        }
    }
}

TEST_F(LinkPty, LargestBlockFitsAndTheDestinationIsCheckedBeforeCopying) {
    Bytes reply{0x03, 0x66, 0x04, 0x3E};  // 1086 bytes: 543 words
    // The data bytes count up modulo 256, so a word's value shows its position. Word 542 is made
    // of bytes 1084 and 1085, which are 0x3C and 0x3D, hence the 0x3C3D expected below.
    for (int i = 0; i < 1086; ++i) {
        reply.push_back(static_cast<std::uint8_t>(i));
    }
    reply = WithCrc(reply);
    std::vector<std::uint16_t> dest(600, 0x5A5A);
    auto request = Answer(10, reply);
    EXPECT_EQ(ReadSpectrumBlock(ctx, dest.data(), 543), 543);
    request.get();
    EXPECT_EQ(dest[542], 0x3C3D);
    // The word just past the block still holds the fill pattern, so exactly 543 words were copied.
    EXPECT_EQ(dest[543], 0x5A5A);

    std::fill(dest.begin(), dest.end(), 0x5A5A);
    request = Answer(10, reply);
    // The same valid reply now meets room for only 512 words. It is refused whole: the first word
    // keeps the fill pattern, so there was no partial copy before the check.
    EXPECT_EQ(ReadSpectrumBlock(ctx, dest.data(), 512), -1);
    request.get();
    EXPECT_EQ(dest[0], 0x5A5A);
}

TEST_F(LinkPty, ByteCountAboveTheBufferIsRefusedWithoutWaitingForTheRest) {
    SetLinkTimeouts(ctx, 2000, 30000);  // a receiver waiting for the rest would sit here
    std::atomic<bool> returned{false};
    std::atomic<bool> restSent{false};
    // The peer sends just the header and holds the rest back until the call has returned, or for
    // 10 s at most. The byte time-out is 30 s, so a receiver that waited for the data would
    // outlast the peer's patience and set restSent.
    auto peerSide = std::async(std::launch::async, [&] {
        peer.Read(4, 5s);
        peer.Write({0x03, 0x55, 0x04, 0x3F});  // announces 1087 data bytes
        auto until = std::chrono::steady_clock::now() + 10s;
        while (!returned && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(1ms);
        }
        if (!returned) {
            restSent = true;
        }
        // 1087 data bytes and 2 for the CRC. If these stayed in the input, they would read as
        // station 3, function 3, count 3, a plausible start for the reply to the next request.
        peer.Write(Bytes(1089, 0x03));  // the rest, arriving late
    });
    std::uint16_t dest[600];
    EXPECT_EQ(ReadSampleBlock(ctx, dest, 600), -1);
    // Set only after the call is back; this releases the peer from its polling loop.
    returned = true;
    peerSide.get();
    EXPECT_FALSE(restSent);

    // The late rest of the refused block must not spoil the next request.
    SetLinkTimeouts(ctx, kTestTimeoutMs, 500);
    // Without this wait the late bytes might arrive only after the next request's cleanup, and the
    // test would not cover stale input that is already there.
    WaitForInput();
    auto request = Answer(8, WithCrc({0x03, 0x03, 0x02, 0x12, 0x34}));
    int code = 0;
    std::uint16_t value = 0;
    EXPECT_EQ(ReadRegistersEx(ctx, 7, 1, &value, code), 1);
    EXPECT_EQ(request.get(), WithCrc({0x03, 0x03, 0x00, 0x07, 0x00, 0x01}));
    EXPECT_EQ(value, 0x1234);
}

TEST_F(LinkPty, ExceptionCodeIsTheThirdByteAsReceived) {
    struct Case {
        const char* what;
        Bytes reply;
        int code;
    };
    std::vector<Case> cases;
    // An exception reply is the function with its top bit set, 0x03 + 0x80 = 0x83, followed by the
    // code.
    for (int c = 1; c <= 12; ++c) {
        cases.push_back(
            {"exception reply", WithCrc({0x03, 0x83, static_cast<std::uint8_t>(c)}), c});
    }
    // From here on the replies are not proper exceptions, yet the third byte is still reported
    // whatever it means in the frame. For "wrong count" it is the byte count 4, for "other
    // station" the byte count 2. With fewer than three bytes received the code is 0.
    cases.push_back({"no reply", {}, 0});
    cases.push_back({"two bytes only", {0x03, 0x83}, 0});
    cases.push_back({"bad CRC", {0x03, 0x83, 0x09, 0x00, 0x00}, 9});
    cases.push_back({"other station", WithCrc({0x05, 0x03, 0x02, 0x00, 0x01}), 2});
    cases.push_back({"wrong count", WithCrc({0x03, 0x03, 0x04, 0, 1, 0, 2}), 4});
    cases.push_back({"wrong function", WithCrc({0x03, 0x04, 0x02, 0x00, 0x01}), 2});
    cases.push_back({"truncated data", {0x03, 0x03, 0x02, 0x00}, 2});
    for (const auto& c : cases) {
        // A value that no case expects, so a call that left the code unwritten would fail the
        // comparison.
        int code = -7;
        std::uint16_t value = 0;
        auto request = Answer(8, c.reply);
        EXPECT_EQ(ReadRegistersEx(ctx, 100, 1, &value, code), -1) << c.what;
        request.get();
        EXPECT_EQ(code, c.code) << c.what;
    }
}

TEST_F(LinkPty, WritesReportTheDrivesCode) {
    int code = 0;
    auto request = Answer(8, WithCrc({0x03, 0x86, 0x09}));
    // The value is signed in the call and goes out in two's complement: -2 becomes 0xFFFE.
    // Register 101 is 0x65.
    EXPECT_EQ(WriteRegisterEx(ctx, 101, -2, code), -1);
    EXPECT_EQ(request.get(), WithCrc({0x03, 0x06, 0x00, 0x65, 0xFF, 0xFE}));
    EXPECT_EQ(code, 9);
    EXPECT_EQ(ExceptionCodeText(code), u"参数值超限");

    request = Answer(8, WithCrc({0x03, 0x06, 0x00, 0x65, 0xFF, 0xFE}));
    EXPECT_EQ(WriteRegisterEx(ctx, 101, -2, code), 1);
    request.get();

    const std::uint16_t words[8] = {1, 2, 2048, 2049, 2050, 2051, 0x000F, 0};
    // 25 bytes are station, function, two for the address, two for the word count, one for the
    // byte count, 16 of data and two for the CRC. A shorter length here would leave the tail of
    // the request for the next Read.
    request = Answer(25, {0x03, 0x90, 0x06, 0x6D, 0xC2});
    code = 0;
    EXPECT_EQ(WriteSampleSetup(ctx, words, code), -1);
    EXPECT_EQ(request.get(),
              WithCrc({0x03, 0x10, 0x10, 0x00, 0x00, 0x08, 0x10, 0,    1,    0, 2, 0x08,
                       0x00, 0x08, 0x01, 0x08, 0x02, 0x08, 0x03, 0x00, 0x0F, 0, 0}));
    EXPECT_EQ(code, 6);
    EXPECT_EQ(ExceptionCodeText(code), u"更改只读属性或运行中不能更改");

    request = Answer(25, WithCrc({0x03, 0x10, 0x10, 0x00, 0x00, 0x08}));
    // A block write returns the number of words written, a single write returns 1.
    EXPECT_EQ(WriteSampleSetup(ctx, words, code), 8);
    request.get();
}

TEST_F(LinkPty, StandardRequestsDecodeTheirReplies) {
    std::uint16_t regs[3] = {};
    auto request = Answer(8, WithCrc({0x03, 0x03, 0x06, 0x00, 0x01, 0x80, 0x00, 0xFF, 0xFF}));
    EXPECT_EQ(ReadRegisters(ctx, 2048, 3, regs), 3);
    EXPECT_EQ(request.get(), WithCrc({0x03, 0x03, 0x08, 0x00, 0x00, 0x03}));
    EXPECT_EQ(regs[0], 1);
    EXPECT_EQ(regs[1], 0x8000);
    EXPECT_EQ(regs[2], 0xFFFF);

    std::uint8_t bits[10] = {};
    // Bits are packed lowest first and unpacked to one array element each. 0b10100101 gives 1, 0,
    // 1, 0, 0, 1, 0, 1; the remaining two inputs come from the low bits of the second byte, 0 and
    // then 1.
    request = Answer(8, WithCrc({0x03, 0x02, 0x02, 0b10100101, 0b00000010}));
    EXPECT_EQ(ReadDiscreteInputs(ctx, 0, 10, bits), 10);
    EXPECT_EQ(request.get(), WithCrc({0x03, 0x02, 0x00, 0x00, 0x00, 0x0A}));
    const std::uint8_t expected[10] = {1, 0, 1, 0, 0, 1, 0, 1, 0, 1};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(bits[i], expected[i]) << i;
    }

    request = Answer(8, WithCrc({0x03, 0x01, 0x01, 0x03}));
    EXPECT_EQ(ReadCoils(ctx, 0, 2, bits), 2);
    EXPECT_EQ(request.get(), WithCrc({0x03, 0x01, 0x00, 0x00, 0x00, 0x02}));

    const std::uint16_t pair[2] = {0x0012, 0x3456};
    // Two registers make a request of 13 bytes: 7 of header, 4 of data and 2 for the CRC. The
    // reply repeats only the address and the count.
    request = Answer(13, WithCrc({0x03, 0x10, 0x00, 0xA6, 0x00, 0x02}));
    EXPECT_EQ(WriteRegisters(ctx, 166, 2, pair), 2);
    EXPECT_EQ(request.get(),
              WithCrc({0x03, 0x10, 0x00, 0xA6, 0x00, 0x02, 0x04, 0x00, 0x12, 0x34, 0x56}));

    request = Answer(8, WithCrc({0x03, 0x06, 0xEE, 0xED, 0xFF, 0xFF}));
    // Address 61165 is 0xEEED, and the value has its top bit set too, so neither may be treated as
    // a signed 16-bit number on the way out.
    EXPECT_EQ(WriteRegister(ctx, 61165, 0xFFFF), 1);
    EXPECT_EQ(request.get(), WithCrc({0x03, 0x06, 0xEE, 0xED, 0xFF, 0xFF}));
}

TEST_F(LinkPty, MoreThan125RegistersAreRefusedBeforeSending) {
    std::vector<std::uint16_t> dest(200);
    int code = 77;
    EXPECT_EQ(ReadRegistersEx(ctx, 0, 126, dest.data(), code), -1);
    // A request refused before sending leaves the code alone, unlike a time-out, which sets it to
    // 0.
    EXPECT_EQ(code, 77);
    // Whatever goes out next must be the next request, not a leftover.
    auto request = Answer(8, WithCrc({0x03, 0x03, 0x02, 0x00, 0x2A}));
    EXPECT_EQ(ReadRegistersEx(ctx, 0, 1, dest.data(), code), 1);
    EXPECT_EQ(request.get(), WithCrc({0x03, 0x03, 0x00, 0x00, 0x00, 0x01}));
    EXPECT_EQ(dest[0], 42);
}

TEST_F(LinkPty, LateReplyIsNotTakenByTheNextRequest) {
    int code = 0;
    std::uint16_t value = 0;
    auto request = Answer(8, {});
    EXPECT_EQ(ReadRegistersEx(ctx, 0, 1, &value, code), -1);
    EXPECT_EQ(code, 0);
    request.get();

    // The first request's answer comes after its time-out...
    peer.Write(WithCrc({0x03, 0x03, 0x02, 0x11, 0x11}));
    WaitForInput();
    // ...and the second request must get its own.
    for (std::uint16_t expected : {0x2222, 0x3333}) {
        // Two rounds with different values catch a link that has slipped by one reply: it would
        // return 0x1111 for the first request and 0x2222 for the second.
        request = Answer(8, WithCrc({0x03, 0x03, 0x02, static_cast<std::uint8_t>(expected >> 8),
                                     static_cast<std::uint8_t>(expected & 0xFF)}));
        EXPECT_EQ(ReadRegistersEx(ctx, 0, 1, &value, code), 1);
        request.get();
        EXPECT_EQ(value, expected);
    }
}

// A reply that misses its time-out but comes before the line fell silent
// for long: with only a flush before the next request it arrived after that
// flush and answered the next request with the wrong registers.
TEST_F(LinkPty, ReplyArrivingAfterTheTimeOutIsDrainedBeforeTheNextRequest) {
    SetLinkTimeouts(ctx, 400, 500);
    // The late reply is valid and has the right size for the second request. A function 03 reply
    // carries no register address, so nothing in the frame tells the two apart; only discarding it
    // before sending can help. Registers 100 and 200 (0x64 and 0xC8) let the test check which
    // request the peer saw.
    auto peerSide = std::async(std::launch::async, [this] {
        Bytes first = peer.Read(8, 5s);
        std::this_thread::sleep_for(500ms);  // 100 ms after the time-out
        peer.Write(WithCrc({0x03, 0x03, 0x02, 0x11, 0x11}));
        Bytes second = peer.Read(8, 5s);
        peer.Write(WithCrc({0x03, 0x03, 0x02, 0x22, 0x22}));
        return std::make_pair(first, second);
    });
    int code = 0;
    std::uint16_t value = 0;
    EXPECT_EQ(ReadRegistersEx(ctx, 100, 1, &value, code), -1);
    // When this call starts, the late reply is still about 100 ms away, so clearing the input once
    // at that moment would find nothing.
    EXPECT_EQ(ReadRegistersEx(ctx, 200, 1, &value, code), 1);
    EXPECT_EQ(value, 0x2222);
    const auto requests = peerSide.get();
    EXPECT_EQ(requests.first, WithCrc({0x03, 0x03, 0x00, 0x64, 0x00, 0x01}));
    EXPECT_EQ(requests.second, WithCrc({0x03, 0x03, 0x00, 0xC8, 0x00, 0x01}));
}

// Replies that do not fit the request are refused and whatever follows them
// is discarded, so the next request still gets its own answer.
TEST_F(LinkPty, RepliesThatDoNotFitAreRefusedAndTheirTrailIsDiscarded) {
    struct Case {
        const char* what;
        Bytes reply;
    };
    const Case cases[] = {
        {"five registers for one", WithCrc({0x03, 0x03, 0x0A, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5})},
        {"a write echo for a read", WithCrc({0x03, 0x06, 0x00, 0x64, 0x00, 0x01})},
        {"another station", WithCrc({0x07, 0x03, 0x02, 0x12, 0x34})},
    };
    for (const auto& c : cases) {
        // The case is captured by reference, which holds because the future is collected before
        // the loop moves on.
        auto peerSide = std::async(std::launch::async, [this, &c] {
            peer.Read(8, 5s);
            peer.Write(c.reply);
            // The pause puts the stray answer behind the refused reply, so it may not be in the
            // input yet when the refusal is decided. It would satisfy the second request with
            // 0x6666 if it were left on the line.
            std::this_thread::sleep_for(30ms);
            peer.Write(WithCrc({0x03, 0x03, 0x02, 0x66, 0x66}));  // a stray second answer
            peer.Read(8, 5s);
            peer.Write(WithCrc({0x03, 0x03, 0x02, 0x00, 0x2A}));
        });
        int code = 0;
        std::uint16_t value = 0x5A5A;
        EXPECT_EQ(ReadRegistersEx(ctx, 100, 1, &value, code), -1) << c.what;
        EXPECT_EQ(value, 0x5A5A) << c.what << ": nothing copied";
        EXPECT_EQ(ReadRegistersEx(ctx, 100, 1, &value, code), 1) << c.what;
        EXPECT_EQ(value, 42) << c.what;
        peerSide.get();
    }
}

TEST_F(LinkPty, WriteEchoMustCarryTheAddressAndValueWritten) {
    struct Case {
        const char* what;
        Bytes reply;
        int result;
    };
    // 101 is 0x65 and 300 is 0x012C. The bad echoes have a valid CRC and differ by one in a single
    // field, so only comparing that field can reject them.
    const Case cases[] = {
        {"exact echo", WithCrc({0x03, 0x06, 0x00, 0x65, 0x01, 0x2C}), 1},
        {"other value", WithCrc({0x03, 0x06, 0x00, 0x65, 0x01, 0x2D}), -1},
        {"other address", WithCrc({0x03, 0x06, 0x00, 0x66, 0x01, 0x2C}), -1},
    };
    for (const auto& c : cases) {
        int code = 0;
        auto request = Answer(8, c.reply);
        EXPECT_EQ(WriteRegisterEx(ctx, 101, 300, code), c.result) << c.what;
        request.get();
        // The plain write sends its own request, so the peer needs a second script; both variants
        // must judge the echo alike.
        auto plain = Answer(8, c.reply);
        EXPECT_EQ(WriteRegister(ctx, 101, 300), c.result) << c.what;
        plain.get();
    }
}

TEST_F(LinkPty, VanishedDeviceFailsFastAndStaysClosed) {
    // Time-outs of 20 s against a wait of 10 s below: a call that merely ran into its time-out
    // would fail the test.
    SetLinkTimeouts(ctx, 20000, 20000);
    peer.Close();
    // The repeats check that later requests on the dead link also fail promptly, not just the one
    // that first meets the closed device.
    for (int i = 0; i < 3; ++i) {
        int code = 55;
        std::uint16_t value = 0;
        auto call = std::async(std::launch::async,
                               [&] { return ReadRegistersEx(ctx, 0, 1, &value, code); });
        ASSERT_EQ(call.wait_for(10s), std::future_status::ready) << "request hung";
        EXPECT_EQ(call.get(), -1);
        std::uint16_t words[600];
        EXPECT_EQ(ReadSampleBlock(ctx, words, 540), -1);
    }
}

// The gap on the line: from the end of a reply to the first byte of the next
// request, at a slow and a fast rate.
class LinkPtyGap : public LinkPty, public ::testing::WithParamInterface<std::pair<int, double>> {
protected:
    // Replaces the base SetUp, so the link is opened once, at the rate under test.
    void SetUp() override { Open(GetParam().first, 3); }
};

TEST_P(LinkPtyGap, NextRequestWaitsAtLeastTheGap) {
    const auto minimum = std::chrono::duration<double, std::milli>(GetParam().second);
    // Both ends of a gap are timed on the peer's side: from the moment its reply was written to
    // the first byte of the next request. Six exchanges give five gaps, as the first request has
    // no reply before it.
    auto peerSide = std::async(std::launch::async, [this] {
        std::vector<std::chrono::steady_clock::duration> gaps;
        PtyPeer::Clock::time_point replyEnd;
        for (int i = 0; i < 6; ++i) {
            PtyPeer::Clock::time_point requestStart;
            if (peer.Read(8, 5s, &requestStart).size() != 8) {
                break;
            }
            if (i > 0) {
                gaps.push_back(requestStart - replyEnd);
            }
            replyEnd = peer.Write(WithCrc({0x03, 0x03, 0x02, 0x00, 0x01}));
        }
        return gaps;
    });
    std::uint16_t value = 0;
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(ReadRegisters(ctx, 0, 1, &value), 1);
    }
    auto gaps = peerSide.get();
    // A peer that got no full second request returns no gaps, and the loop below would then pass
    // without checking anything.
    ASSERT_FALSE(gaps.empty());
    for (auto gap : gaps) {
        const double ms = std::chrono::duration<double, std::milli>(gap).count();
        EXPECT_GE(ms, minimum.count());
    }
}

// At 4800 bit/s, 8.75 ms is 42 bit times. The same 42 at 115200 would be under 0.4 ms; there the
// minimum is the fixed 1.75 ms that Modbus recommends for rates above 19200.
INSTANTIATE_TEST_SUITE_P(LinkRates, LinkPtyGap,
                         ::testing::Values(std::make_pair(4800, 8.75),
                                           std::make_pair(115200, 1.75)));

TEST(LinkOpen, MissingDeviceSaysNotFound) {
    LinkOpenError error = LinkOpenError::None;
    EXPECT_EQ(OpenLink("/dev/kelvara-no-such-port", 115200, 1, &error), nullptr);
    EXPECT_EQ(error, LinkOpenError::NotFound);
    // The rate is recorded even though no link was created.
    EXPECT_EQ(lastBaudRate, 115200);
}

TEST(LinkOpen, SecondOpenOfTheSamePortIsBusy) {
    PtyPeer peer;
    ASSERT_TRUE(peer.ok());
    LinkOpenError error = LinkOpenError::Other;
    LinkPort* first = OpenLink(peer.slavePath(), 9600, 1, &error);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(lastBaudRate, 9600);
    // The first link is still open, so the port is refused to a second user even within the same
    // process.
    EXPECT_EQ(OpenLink(peer.slavePath(), 19200, 1, &error), nullptr);
    EXPECT_EQ(error, LinkOpenError::Busy);
    EXPECT_EQ(lastBaudRate, 19200);  // written at every creation
    CloseLink(first);
    EXPECT_EQ(first, nullptr);
    // Opening again proves that CloseLink gave up the claim on the port as well as clearing the
    // pointer.
    LinkPort* again = OpenLink(peer.slavePath(), 9600, 1, &error);
    EXPECT_NE(again, nullptr);
    CloseLink(again);
}

}  // namespace

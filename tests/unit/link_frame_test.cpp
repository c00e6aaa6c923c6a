// Framing pieces of the link that need no line: CRC, reply sizing, the
// receiver fed from memory, block decoding, the gap and the code texts.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "link/link_requests_ex.h"
#include "link/modbus_link.h"
#include "link/reply_receiver.h"
#include "link/rtu_frame.h"
#include "link/rtu_transaction.h"
#include "support/pty_peer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The CRC goes out low byte first: for 03 55 it is 0x7FC1, sent as C1 7F. Each frame is checked as
// received and rebuilt from its body, so the test helper WithCrc, on which later cases rely, is
// held to the same examples.
TEST(LinkFrame, CrcMatchesTheDrivesExamples) {
    struct Case {
        Bytes frame;  // with its CRC as the drive documents it
    };
    const Case cases[] = {
        {{0x03, 0x55, 0xC1, 0x7F}},
        {{0x01, 0x66, 0x08, 0x00, 0x00, 0x09, 0x00, 0x00, 0x56, 0x8B}},
        {{0x03, 0x55, 0x00, 0x04, 0x12, 0x34, 0xAB, 0xCD, 0x0E, 0xC8}},
        {{0x03, 0xD5, 0x04, 0xDE, 0x93}},
        {{0x03, 0x90, 0x06, 0x6D, 0xC2}},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(rtu::CrcMatches(c.frame));
        Bytes body(c.frame.begin(), c.frame.end() - 2);
        EXPECT_EQ(WithCrc(body), c.frame);
        Bytes broken = c.frame;
        // A single flipped bit in the function code must be noticed.
        broken[1] ^= 0x01;
        EXPECT_FALSE(rtu::CrcMatches(broken));
    }
}

// The total is how many bytes to have before the next decision, and becomes the full length once
// the head tells it. For 01 03 it is 3, to reach the byte count; with the count 0x28 it is 3 + 40
// + 2 = 45. Functions 0x55 and 0x66 carry a two-byte count, high byte first, so 04 00 gives 4 +
// 1024 + 2 = 1030. A count that is too large leaves the total at the 4 bytes of the head.
TEST(LinkFrame, ReplySizeFollowsTheFunctionCode) {
    struct Case {
        Bytes head;
        std::size_t total;
        bool tooLong;
    };
    const Case cases[] = {
        {{}, 2, false},
        {{0x01}, 2, false},
        {{0x01, 0x03}, 3, false},
        {{0x01, 0x03, 0x28}, 45, false},
        {{0x01, 0x01, 0x02}, 7, false},
        {{0x01, 0x02, 0x01}, 6, false},
        {{0x01, 0x06}, 8, false},
        {{0x01, 0x10}, 8, false},
        {{0x01, 0x83}, 5, false},
        {{0x01, 0xD5}, 5, false},
        {{0x01, 0x42}, 5, false},
        {{0x01, 0x55}, 4, false},
        {{0x01, 0x55, 0x00}, 4, false},
        {{0x01, 0x66, 0x04, 0x00}, 1030, false},
        {{0x01, 0x55, 0x04, 0x3E}, 1092, false},  // 1086: the largest that fits
        {{0x01, 0x55, 0x04, 0x3F}, 4, true},      // 1087
        {{0x01, 0x66, 0xFF, 0xFF}, 4, true},
    };
    for (const auto& c : cases) {
        auto size = rtu::SizeReply(c.head.data(), c.head.size());
        EXPECT_EQ(size.total, c.total) << testing::PrintToString(c.head);
        EXPECT_EQ(size.tooLong, c.tooLong) << testing::PrintToString(c.head);
    }
}

// Hands out scripted chunks; an empty chunk is a time-out, then the end of the
// script is silence.
class ScriptedSource : public rtu::ByteSource {
public:
    // With errorAtEnd the end of the script reads as a failed line instead of silence.
    explicit ScriptedSource(std::deque<Bytes> chunks, bool errorAtEnd = false)
        : chunks_(std::move(chunks)), errorAtEnd_(errorAtEnd) {}
    // Hands out at most one chunk per call, even when more is asked for, as a serial line delivers
    // a frame in pieces. What does not fit stays at the front for the next call.
    long Read(std::uint8_t* dest, std::size_t max, std::chrono::microseconds timeout) override {
        waits.push_back(timeout);
        if (chunks_.empty()) {
            return errorAtEnd_ ? -1 : 0;
        }
        Bytes& front = chunks_.front();
        // Removed as it is reported, so an empty chunk stands for exactly one time-out.
        if (front.empty()) {
            chunks_.pop_front();
            return 0;
        }
        std::size_t n = std::min(max, front.size());
        std::copy(front.begin(), front.begin() + static_cast<long>(n), dest);
        front.erase(front.begin(), front.begin() + static_cast<long>(n));
        // A used-up chunk has to go at once; left in place, it would look like a scripted time-out
        // on the next read.
        if (front.empty()) {
            chunks_.pop_front();
        }
        return static_cast<long>(n);
    }
    std::vector<std::chrono::microseconds> waits;
    // Bytes never handed out, which shows whether the receiver read past the end of its frame.
    std::size_t leftover() const {
        std::size_t n = 0;
        for (const auto& c : chunks_) {
            n += c.size();
        }
        return n;
    }

private:
    std::deque<Bytes> chunks_;
    bool errorAtEnd_;
};

// The receiver must not take bytes beyond the announced length, since they belong to the next
// frame: the first case reads 4 + 4 + 2 = 10 bytes and leaves 2. For a count of 1087 it stops
// after the head, leaving the data and CRC, 1087 + 2 = 1089 bytes, unread. On a time-out or line
// error the length still tells how much had arrived.
TEST(LinkReceiver, StopsAtTheAnnouncedEndAndReportsWhatArrived) {
    using rtu::ReceiveStatus;
    struct Case {
        const char* what;
        std::deque<Bytes> chunks;
        bool errorAtEnd;
        ReceiveStatus status;
        std::size_t length;
        std::size_t leftover;
    };
    Case cases[] = {
        {"block in one piece, next frame left alone",
         {{0x03, 0x55, 0x00, 0x04, 0x12, 0x34, 0xAB, 0xCD, 0x0E, 0xC8, 0x01, 0x02}},
         false,
         ReceiveStatus::Complete,
         10,
         2},
        {"block byte by byte",
         {{0x03}, {0x55}, {0x00}, {0x04}, {0x12}, {0x34}, {0xAB}, {0xCD}, {0x0E}, {0xC8}},
         false,
         ReceiveStatus::Complete,
         10,
         0},
        {"nothing", {}, false, ReceiveStatus::Timeout, 0, 0},
        {"two bytes then silence", {{0x03, 0x55}}, false, ReceiveStatus::Timeout, 2, 0},
        {"exception", {{0x03, 0xD5, 0x04, 0xDE, 0x93}}, false, ReceiveStatus::Complete, 5, 0},
        {"count too large, rest unread",
         {{0x03, 0x55, 0x04, 0x3F}, Bytes(1089, 0x11)},
         false,
         ReceiveStatus::TooLong,
         4,
         1089},
        {"line lost mid-reply", {{0x01, 0x03, 0x02, 0x00}}, true, ReceiveStatus::LineError, 4, 0},
    };
    for (auto& c : cases) {
        // The source gets its own copy of the chunks and uses it up while reading.
        ScriptedSource source(c.chunks, c.errorAtEnd);
        std::array<std::uint8_t, rtu::kReplyBufferSize> buf{};
        auto got = rtu::ReceiveReply(source, {}, buf.data());
        EXPECT_EQ(got.status, c.status) << c.what;
        EXPECT_EQ(got.length, c.length) << c.what;
        EXPECT_EQ(source.leftover(), c.leftover) << c.what;
    }
}

TEST(LinkReceiver, FirstByteWaitsTheResponseTimeoutLaterOnesTheByteTimeout) {
    // The closing 11 22 is not this frame's CRC, yet the reply counts as complete: the receiver
    // goes by length alone, and checking the CRC is a separate step.
    ScriptedSource source({{0x01}, {0x06, 0, 1, 0, 2, 0x11, 0x22}});
    std::array<std::uint8_t, rtu::kReplyBufferSize> buf{};
    // Two different values, so that a mix-up of the time-outs shows.
    rtu::ReplyTimeouts t{std::chrono::microseconds(100000), std::chrono::microseconds(500000)};
    auto got = rtu::ReceiveReply(source, t, buf.data());
    ASSERT_EQ(got.status, rtu::ReceiveStatus::Complete);
    // With fewer than two reads the loop below would check nothing.
    ASSERT_GE(source.waits.size(), 2U);
    EXPECT_EQ(source.waits[0], t.response);
    for (std::size_t i = 1; i < source.waits.size(); ++i) {
        EXPECT_EQ(source.waits[i], t.byte);
    }
}

// The result is the number of words, or -1 for an exception, a reply to another function, or more
// words than the capacity. Words are sent high byte first. An odd count drops its last byte: 5
// bytes give 2 words.
TEST(LinkBlockDecode, WordsCountsAndRefusals) {
    struct Case {
        const char* what;
        Bytes reply;
        std::uint8_t function;
        int capacity;
        int result;
        std::vector<std::uint16_t> words;
    };
    const Case cases[] = {
        {"two words",
         {0x03, 0x55, 0x00, 0x04, 0x12, 0x34, 0xAB, 0xCD, 0x0E, 0xC8},
         0x55,
         540,
         2,
         {0x1234, 0xABCD}},
        {"count 0", WithCrc({0x03, 0x55, 0x00, 0x00}), 0x55, 540, 0, {}},
        {"odd count 5",
         WithCrc({0x03, 0x55, 0x00, 0x05, 1, 2, 3, 4, 5}),
         0x55,
         540,
         2,
         {0x0102, 0x0304}},
        {"exception", {0x03, 0xD5, 0x04, 0xDE, 0x93}, 0x55, 540, -1, {}},
        {"spectrum code to a sample request",
         WithCrc({0x03, 0x66, 0x00, 0x02, 0x00, 0x01}),
         0x55,
         540,
         -1,
         {}},
        {"more words than the caller holds",
         WithCrc({0x03, 0x55, 0x00, 0x04, 1, 2, 3, 4}),
         0x55,
         1,
         -1,
         {0xEEEE}},
    };
    for (const auto& c : cases) {
        // The fill value shows which words were written; the last case expects it untouched after
        // a refusal. Only four words exist although most cases announce a capacity of 540, so a
        // new case must not decode more than four.
        std::vector<std::uint16_t> dest(4, 0xEEEE);
        int got = rtu::DecodeBlockReply(c.reply.data(), c.reply.size(), c.function, dest.data(),
                                        c.capacity);
        EXPECT_EQ(got, c.result) << c.what;
        // Only the words listed are compared, so a case with an empty list checks the result
        // alone.
        for (std::size_t k = 0; k < c.words.size(); ++k) {
            EXPECT_EQ(dest[k], c.words[k]) << c.what << " word " << k;
        }
    }
}

TEST(LinkGap, FortyTwoBitTimesButAtLeastOnePointSevenFiveMs) {
    struct Case {
        int baud;
        long long ns;
    };
    const Case cases[] = {
        {4800, 8750000},  {9600, 4375000},   {19200, 2187500}, {38400, 1750000},
        {57600, 1750000}, {115200, 1750000}, {0, 1750000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rtu::InterFrameGap(c.baud).count(), c.ns) << c.baud;
    }
}

// Codes 1 to 11 have a text. Those outside, negative ones included, give an empty string rather
// than a failure, so a caller can tell an unknown code by it.
TEST(LinkExceptionText, EveryCodeOfTheDrive) {
    const std::pair<int, std::u16string> cases[] = {
        {0, u""},
        {1, u"命令代码错误，SCI接收到的功能码不是03 06"},
        {2, u"通讯传输错误，SCI接收寄存器地址错误"},
        {3, u"CRC校验错误"},
        {4, u"无效地址"},
        {5, u"无效数据"},
        {6, u"更改只读属性或运行中不能更改"},
        {7, u"系统锁定"},
        {8, u"EEPROM正在存储中，存储错误"},
        {9, u"参数值超限"},
        {10, u"保留参数无法更改"},
        {11, u"读取参数字节数错误"},
        {12, u""},
        {255, u""},
        {-1, u""},
    };
    for (const auto& [code, text] : cases) {
        EXPECT_EQ(ExceptionCodeText(code), text) << code;
    }
}

}  // namespace

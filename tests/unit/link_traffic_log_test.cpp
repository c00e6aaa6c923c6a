// The traffic log: each frame told in words, the outcome of its exchange, and
// the ring that keeps the newest rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/rtu_frame.h"
#include "link/traffic_log.h"
#include "link/turnaround.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using traffic::Outcome;

// Takes the frame by value, so callers can pass a literal or keep their own copy without the CRC.
Bytes Crc(Bytes frame) {
    rtu::AppendCrc(frame);
    return frame;
}

// A reply to function 03 or 0x55 carrying `words` words counting up from 1.
Bytes WordsReply(std::uint8_t function, int words) {
    Bytes b{0x01, function};
    // Function 0x55 has a count of two bytes, 03 of one. 540 words are 1080 bytes, sent as 0x04
    // 0x38; 20 words are the single byte 0x28.
    if (function == 0x55) {
        b.push_back(static_cast<std::uint8_t>((2 * words) >> 8));
    }
    b.push_back(static_cast<std::uint8_t>((2 * words) & 0xFF));
    for (int i = 1; i <= words; ++i) {
        b.push_back(0);
        // Only the low byte is set, so the values start again from 0 after 255.
        b.push_back(static_cast<std::uint8_t>(i));
    }
    return Crc(b);
}

struct Row {
    const char* direction;
    std::string summary;
    // Only the start of the expected text, since an answered row goes on with its time.
    std::string outcome;
};

struct Case {
    const char* what;
    Bytes request;  // without CRC
    Bytes reply;
    Outcome outcome;
    // The request's row comes first. A case in which nothing was received has that row alone.
    std::vector<Row> rows;
};

std::vector<traffic::Record> RunExchange(const Case& c) {
    // The log is shared by the whole process, so the rows of this exchange are picked out by
    // sequence number, not by clearing or counting.
    const std::uint64_t before = traffic::LastSeq();
    {
        traffic::Exchange exchange(c.request);
        exchange.Finish(c.outcome, c.reply.data(), c.reply.size(), traffic::Exchange::Clock::now());
    }
    return traffic::Since(before);
}

TEST(TrafficLog, EveryFrameIsToldRowByRow) {
    const std::string answered = "应答";
    // A read reply holds no register address, so its row can say 2048 (0x0800) only by using the
    // request. At most four values are written out before the ellipsis, and they are shown as
    // signed: 0xFFFB is -5. Replies that are cut short or fail the CRC are given just as a byte
    // count.
    const Case cases[] = {
        {"read of 20 registers",
         {0x01, 0x03, 0x08, 0x00, 0x00, 0x14},
         WordsReply(0x03, 20),
         Outcome::Answered,
         {{"发", "读 2048 ×20", answered}, {"收", "读 2048 ×20 = 1, 2, 3, 4, …", answered}}},
        {"single write and its echo",
         {0x01, 0x06, 0x00, 0x65, 0x00, 0x05},
         Crc({0x01, 0x06, 0x00, 0x65, 0x00, 0x05}),
         Outcome::Answered,
         {{"发", "写 101 = 5", answered}, {"收", "写 101 = 5", answered}}},
        {"negative value written",
         {0x01, 0x06, 0x00, 0x07, 0xFF, 0xFB},
         Crc({0x01, 0x06, 0x00, 0x07, 0xFF, 0xFB}),
         Outcome::Answered,
         {{"发", "写 7 = -5", answered}, {"收", "写 7 = -5", answered}}},
        {"block write",
         {0x01, 0x10, 0x00, 0x64, 0x00, 0x02, 0x04, 0x00, 0x01, 0x00, 0x02},
         Crc({0x01, 0x10, 0x00, 0x64, 0x00, 0x02}),
         Outcome::Answered,
         {{"发", "写 100 ×2 = 1, 2", answered}, {"收", "写 100 ×2", answered}}},
        {"sample block",
         {0x01, 0x55},
         WordsReply(0x55, 540),
         Outcome::Answered,
         {{"发", "采样读取", answered}, {"收", "采样读取 540 字", answered}}},
        {"the drive's refusal",
         {0x01, 0x06, 0x00, 0x65, 0x7F, 0xFF},
         Crc({0x01, 0x86, 0x09}),
         Outcome::Answered,
         {{"发", "写 101 = 32767", answered}, {"收", "异常 9: 参数值超限", answered}}},
        {"no reply",
         {0x01, 0x03, 0x00, 0x00, 0x00, 0x01},
         {},
         Outcome::Timeout,
         {{"发", "读 0 ×1", "超时"}}},
        {"reply cut short",
         {0x01, 0x03, 0x00, 0x00, 0x00, 0x01},
         {0x01, 0x03},
         Outcome::Timeout,
         {{"发", "读 0 ×1", "超时"}, {"收", "2 字节", "超时"}}},
        {"bad CRC",
         {0x01, 0x03, 0x00, 0x00, 0x00, 0x01},
         {0x01, 0x03, 0x02, 0x00, 0x07, 0x00, 0x00},
         Outcome::CrcError,
         {{"发", "读 0 ×1", "CRC错误"}, {"收", "7 字节", "CRC错误"}}},
        {"another station",
         {0x01, 0x03, 0x00, 0x00, 0x00, 0x01},
         Crc({0x07, 0x03, 0x02, 0x00, 0x07}),
         Outcome::WrongStation,
         {{"发", "读 0 ×1", "站号不符"}, {"收", "读 0 ×1 = 7", "站号不符"}}},
    };
    for (const Case& c : cases) {
        const auto records = RunExchange(c);
        // Must stop the test on a mismatch, because the loop uses one index for both lists.
        ASSERT_EQ(records.size(), c.rows.size()) << c.what;
        for (std::size_t i = 0; i < records.size(); ++i) {
            const auto& r = records[i];
            EXPECT_EQ(traffic::DirectionText(r.direction), c.rows[i].direction) << c.what;
            EXPECT_EQ(traffic::Summary(r), c.rows[i].summary) << c.what;
            // rfind with position 0 tests for a prefix.
            EXPECT_EQ(traffic::OutcomeText(r).rfind(c.rows[i].outcome, 0), 0U)
                << c.what << ": " << traffic::OutcomeText(r);
            // The request is handed over without its CRC but logged with it, as sent; the reply is
            // logged exactly as received.
            EXPECT_EQ(r.bytes, i == 0 ? Crc(c.request) : c.reply) << c.what;
            // The station is read from the row's own bytes, so the reply from station 7 shows 7
            // although station 1 was asked.
            EXPECT_EQ(traffic::StationOf(r), r.bytes[0]) << c.what;
        }
    }
}

TEST(TrafficLog, BytesDrainedDuringAnExchangeFollowItsRows) {
    const std::uint64_t before = traffic::LastSeq();
    const Bytes late = Crc({0x01, 0x03, 0x02, 0x00, 0x2A});
    {
        traffic::Exchange exchange({0x01, 0x03, 0x00, 0x10, 0x00, 0x01});
        // Noted before Finish, yet the row must come after the exchange's own, so that a reader
        // sees the request before what was cleared from the line.
        traffic::NoteDrained(late.data(), late.size());
        exchange.Finish(Outcome::Timeout, nullptr, 0, traffic::Exchange::Clock::now());
    }
    const Bytes noise{0xFF, 0x00, 0x13};
    // Noted after the exchange has ended, and not a valid frame: the row is marked as garbage and
    // gives only the length.
    traffic::NoteDrained(noise.data(), noise.size());
    const auto rows = traffic::Since(before);
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(traffic::OutcomeText(rows[0]), "超时");
    // The late reply is explained with the request of the exchange it was drained in: address 0x10
    // is 16, and the value 0x2A is 42.
    EXPECT_EQ(traffic::Summary(rows[1]), "读 16 ×1 = 42");
    EXPECT_EQ(traffic::OutcomeText(rows[1]), "迟到应答已清除");
    EXPECT_EQ(traffic::OutcomeText(rows[2]), "乱码");
    EXPECT_EQ(traffic::Summary(rows[2]), "3 字节");
}

TEST(TrafficLog, OutcomeAndCsvRowCarryTheUnits) {
    traffic::Record r;
    r.timeUs = 1234567;
    r.direction = traffic::Direction::Received;
    r.outcome = Outcome::Answered;
    // Microseconds here, shown in milliseconds with one decimal: 12345 becomes 12.3 ms.
    r.answerUs = 12345;
    r.bytes = Crc({0x01, 0x03, 0x04, 0x00, 0x01, 0x00, 0x02});
    const Bytes request{0x01, 0x03, 0x08, 0x00, 0x00, 0x02};
    // The record carries the start of its request without the CRC; the summary of a read reply
    // takes the address from it.
    std::copy(request.begin(), request.end(), r.request);
    EXPECT_EQ(traffic::OutcomeText(r), "应答 12.3 ms");
    EXPECT_EQ(traffic::CsvHeader(), "时间(µs),方向,站号,功能码,字节,内容,结果");
    // The summary is quoted because it contains commas, which would otherwise split the row into
    // extra columns. The time stays in microseconds.
    EXPECT_EQ(traffic::CsvRow(r),
              "1234567,收,1,03," + traffic::Hex(r.bytes) + ",\"读 2048 ×2 = 1, 2\",应答 12.3 ms");
    EXPECT_EQ(traffic::Hex({0x0A, 0xFF, 0x00}), "0A FF 00");
}

TEST(TrafficLog, RingKeepsTheNewestRowsInOrder) {
    traffic::Clear();
    const Bytes request{0x01, 0x06, 0x00, 0x00, 0x00, 0x00};
    // 1500 more than fit, so the oldest rows have to be overwritten. An exchange without a reply
    // adds one row, which makes exchanges and rows equal in number.
    const std::size_t total = traffic::kCapacity + 1500;
    for (std::size_t i = 0; i < total; ++i) {
        traffic::Exchange exchange(request);
        exchange.Finish(Outcome::Timeout, nullptr, 0, traffic::Exchange::Clock::now());
    }
    const std::uint64_t last = traffic::LastSeq();
    const auto all = traffic::Since(0);
    ASSERT_EQ(all.size(), traffic::kCapacity);
    // Sequence numbers keep counting past the capacity, so the oldest row left is the last number
    // minus the capacity plus one.
    EXPECT_EQ(all.front().seq, last - traffic::kCapacity + 1);
    EXPECT_EQ(all.back().seq, last);
    for (std::size_t i = 1; i < all.size(); ++i) {
        ASSERT_EQ(all[i].seq, all[i - 1].seq + 1);
        ASSERT_GE(all[i].timeUs, all[i - 1].timeUs);
    }
    // The first argument is exclusive and the limit keeps the oldest matches: rows last-2, last-1
    // and last qualify, and the first two are returned.
    const auto tail = traffic::Since(last - 3, 2);
    ASSERT_EQ(tail.size(), 2U);
    EXPECT_EQ(tail[0].seq, last - 2);
    traffic::Clear();
    EXPECT_TRUE(traffic::Since(0).empty());
}

}  // namespace

namespace {

// Answered exchanges of a 8-byte request and 7-byte reply whose last byte
// came `answerUs` after sending.
std::vector<traffic::Record> Answered(std::initializer_list<long> answerUs) {
    std::vector<traffic::Record> rows;
    for (const long us : answerUs) {
        traffic::Record sent;
        sent.direction = traffic::Direction::Sent;
        sent.bytes.assign(8, 0);
        // Both rows of a pair carry the same answer time. The bytes are zeros because only their
        // number matters, for the time they take on the line.
        sent.answerUs = us;
        traffic::Record got = sent;
        got.direction = traffic::Direction::Received;
        got.bytes.assign(7, 0);
        rows.push_back(sent);
        rows.push_back(got);
    }
    return rows;
}

TEST(Turnaround, AdapterIsSuspectedOnlyBeyondWhatTheLineExplains) {
    // 115200 bit/s: 8 bytes take 694 us, 7 bytes 607 us.
    struct TurnaroundCase {
        std::initializer_list<long> answerUs;
        long medianUs;
        bool adapter;
    };
    // The reply's own 607 us are taken off the median: 2000 - 607 = 1393. With four times the
    // upper middle one counts, 16000 - 607 = 15393, and the outlier of 900000 has no effect.
    const TurnaroundCase cases[] = {
        {{2000, 2100, 1900}, 1393, false},
        {{16000, 15000, 900000, 14000}, 15393, true},
        {{5000, 5100, 4900}, 4393, false},  // within the drive's own allowance
    };
    for (const TurnaroundCase& c : cases) {
        const TurnaroundSeen seen = MeasureTurnaround(Answered(c.answerUs), 115200);
        // Counts exchanges, not rows: three times give six records but three replies.
        EXPECT_EQ(seen.replies, static_cast<int>(c.answerUs.size()));
        EXPECT_EQ(seen.median.count(), c.medianUs);
        // The explained part is the request's time on the line plus 2000 us. Exceeding it is not
        // enough for suspicion: 4393 is above 2694 and still passes as normal.
        EXPECT_EQ(seen.explained.count(), 694 + 2000);
        EXPECT_EQ(seen.adapterLikely, c.adapter) << c.medianUs;
        const std::string text = TurnaroundText(seen);
        EXPECT_EQ(text.find("latency_timer") != std::string::npos, c.adapter) << text;
        EXPECT_EQ(text.rfind("应答延时", 0), 0U) << text;
    }
    // Without any exchange there is no median to report, and the text is empty.
    EXPECT_EQ(TurnaroundText(MeasureTurnaround({}, 115200)), "");
}

}  // namespace

// The status bar's judgement of the line: quality over the last minute, one
// warning per crossing of the threshold, and the cause it names.
#include <gtest/gtest.h>

#include "drive/app/line_health.h"

namespace {

using Clock = LineHealthWatch::Clock;
using std::chrono::seconds;

LineStats Counters(std::uint64_t requests, std::uint64_t timeouts, std::uint64_t crc = 0,
                   std::uint64_t other = 0) {
    LineStats s;
    s.requests = requests;
    s.timeouts = timeouts;
    s.crcFailures = crc;
    s.otherStation = other;
    s.replies = requests - timeouts - crc - other;
    return s;
}

TEST(LineHealth, CauseFollowsWhatFailed) {
    struct Case {
        LineWindow window;
        LineCause cause;
        const char16_t* words;
    } cases[] = {
        {{100, 5, 0, 0}, LineCause::NoReply, u"站号或波特率不对"},
        {{100, 2, 3, 0}, LineCause::BadCrc, u"线路干扰、终端电阻不当或波特率不一致"},
        {{100, 3, 3, 0}, LineCause::BadCrc, u"校验错误"},
        {{100, 9, 9, 1}, LineCause::OtherStation, u"相同的站号"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LikelyCause(c.window), c.cause) << c.window.timeouts;
        EXPECT_NE(LineWarningText(c.window).find(c.words), std::u16string::npos)
            << c.window.timeouts;
    }
    EXPECT_EQ(LineWarningText({100, 5, 0, 0}),
              u"多为无应答，可能是站号或波特率不对，或连线接触不良。"
              u"（最近一分钟 100 次请求中 5 次失败，5.0%）");
}

// Over the threshold once: one warning; it comes again only after the line
// recovered and failed anew. Old failures leave the window after a minute.
TEST(LineHealth, WarnsOncePerCrossingOverTheLastMinute) {
    LineHealthWatch watch;
    const Clock::time_point t0{};
    EXPECT_FALSE(watch.Update(t0, Counters(0, 0)));
    EXPECT_EQ(watch.Quality(), LineQuality::Idle);
    EXPECT_FALSE(watch.Update(t0 + seconds(1), Counters(100, 0)));
    EXPECT_EQ(watch.Quality(), LineQuality::Good);
    EXPECT_FALSE(watch.Update(t0 + seconds(2), Counters(200, 2)));  // 1 %
    EXPECT_EQ(watch.Quality(), LineQuality::Fair);
    const auto warning = watch.Update(t0 + seconds(3), Counters(300, 9));  // 3 %
    ASSERT_TRUE(warning);
    EXPECT_NE(warning->find(u"300 次请求中 9 次"), std::u16string::npos);
    EXPECT_EQ(watch.Quality(), LineQuality::Poor);
    EXPECT_FALSE(watch.Update(t0 + seconds(4), Counters(400, 20)));  // still over: silent
    // A minute later only the good requests since are in the window.
    EXPECT_FALSE(watch.Update(t0 + seconds(65), Counters(1400, 20)));
    EXPECT_EQ(watch.Window().requests, 1000U);
    EXPECT_EQ(watch.Quality(), LineQuality::Good);
    EXPECT_TRUE(watch.Update(t0 + seconds(66), Counters(1500, 70)));  // over again
}

TEST(LineHealth, FewRequestsOrResetCountersSayNothing) {
    LineHealthWatch watch;
    const Clock::time_point t0{};
    watch.Update(t0, Counters(0, 0));
    // Half of ten requests lost is no trend yet.
    EXPECT_FALSE(watch.Update(t0 + seconds(1), Counters(10, 5)));
    EXPECT_EQ(watch.Quality(), LineQuality::Fair);
    // Counters reset by the user: the window starts over instead of wrapping.
    EXPECT_FALSE(watch.Update(t0 + seconds(2), Counters(0, 0)));
    EXPECT_EQ(watch.Window().requests, 0U);
    EXPECT_TRUE(watch.Update(t0 + seconds(3), Counters(40, 0, 0, 2)));
}

TEST(LineHealth, FiguresNameEveryCounter) {
    LineStats s = Counters(12, 2, 3, 1);
    s.exceptions = {{4, 1}, {9, 2}};
    s.retries = 5;
    s.lastRoundTrip = std::chrono::microseconds(2500);
    s.totalRoundTrip = std::chrono::microseconds(9000);
    s.timedReplies = 3;
    s.worstRoundTrip = std::chrono::microseconds(4000);
    s.lateReplies = 7;
    EXPECT_EQ(LineFiguresText(s),
              u"请求：12\n应答：6\n超时：2\nCRC 错误：3\n其他站应答：1\n"
              u"异常应答：3（代码 4：1，9：2）\n重试：5\n"
              u"往返时间（毫秒）：最近 2.500，平均 3.000，最长 4.000\n迟到应答（已丢弃）：7");
}

}  // namespace

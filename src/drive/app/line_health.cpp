/*
 * Turns running line counters into a judgement over a sliding window, and that judgement into
 * Chinese text for the user. Each Update() stores a sample of the totals, drops samples no longer
 * needed and keeps the difference between newest and oldest in window_. Quality() reads that
 * stored result, so it is as fresh as the last Update(). A warning is given once per bad spell:
 * warned_ holds it back until a later Update() finds the line under the limits.
 */
#include "drive/app/line_health.h"

#include <cstdio>

#include "base/text_util.h"

namespace {

LineWindow Totals(const LineStats& s) {
    return {s.requests, s.timeouts, s.crcFailures, s.otherStation};
}

LineWindow Difference(const LineWindow& later, const LineWindow& earlier) {
    return {later.requests - earlier.requests, later.timeouts - earlier.timeouts,
            later.crcFailures - earlier.crcFailures, later.otherStation - earlier.otherStation};
}

// One counter going backwards is enough to show a reset. Difference() subtracts unsigned values,
// so without this check a reset would wrap around to a huge count.
bool Below(const LineWindow& later, const LineWindow& earlier) {
    return later.requests < earlier.requests || later.timeouts < earlier.timeouts ||
           later.crcFailures < earlier.crcFailures || later.otherStation < earlier.otherStation;
}

}  // namespace

LineCause LikelyCause(const LineWindow& w) {
    if (w.otherStation > 0) {
        return LineCause::OtherStation;
    }
    // Ties go to the CRC: 3 CRC failures and 3 time-outs give BadCrc, 2 and 3 give NoReply. A
    // window without failures also ends as NoReply.
    return w.crcFailures > 0 && w.crcFailures >= w.timeouts ? LineCause::BadCrc
                                                            : LineCause::NoReply;
}

std::optional<std::u16string> LineHealthWatch::Update(Clock::time_point now,
                                                      const LineStats& stats) {
    const LineWindow totals = Totals(stats);
    if (!samples_.empty() && Below(totals, samples_.back().totals)) {
        Forget();  // the counters were reset under us
    }
    // Pushed before the trimming and the subtraction, so front() exists for both. The first sample
    // is compared with itself and gives an empty window.
    samples_.push_back({now, totals});
    // The oldest sample kept is the last one at or before the window's start,
    // so the window covers the whole minute once that much has passed.
    while (samples_.size() > 1 && samples_[1].at <= now - settings_.window) {
        // With a 60 s window and samples at 0, 10, 20 and so on up to 70 s, the one at 10 s is now
        // old enough to be the base, so the one at 0 s goes.
        samples_.pop_front();
    }
    window_ = Difference(totals, samples_.front().totals);
    const bool over =
        window_.requests >= settings_.minRequests && window_.FailureRate() >= settings_.threshold;
    if (!over) {
        // Too few requests in the window rearm the warning as well, not just a lower failure rate.
        warned_ = false;
        return std::nullopt;
    }
    if (warned_) {
        return std::nullopt;
    }
    warned_ = true;
    return LineWarningText(window_);
}

LineQuality LineHealthWatch::Quality() const {
    if (window_.requests == 0) {
        return LineQuality::Idle;
    }
    const double rate = window_.FailureRate();
    // A high rate over few requests stays Fair: 1 failure in 10 is 10 %, but 10 is below the
    // default minimum of 20 requests.
    if (rate >= settings_.threshold && window_.requests >= settings_.minRequests) {
        return LineQuality::Poor;
    }
    return rate < 0.01 ? LineQuality::Good : LineQuality::Fair;
}

void LineHealthWatch::Forget() {
    samples_.clear();
    window_ = {};
    warned_ = false;
}

std::u16string LineWarningText(const LineWindow& w) {
    char percent[32];
    std::snprintf(percent, sizeof percent, "%.1f", 100.0 * w.FailureRate());
    // The cause first: a narrow status bar cuts the end, and the figures are
    // one click away on the mark.
    std::u16string text;
    switch (LikelyCause(w)) {
        case LineCause::OtherStation:
            text += u"有其他站号应答，可能两台驱动器设了相同的站号。";
            break;
        case LineCause::BadCrc:
            text += u"多为校验错误，可能是线路干扰、终端电阻不当或波特率不一致。";
            break;
        case LineCause::NoReply:
            text += u"多为无应答，可能是站号或波特率不对，或连线接触不良。";
            break;
    }
    return text + u"（最近一分钟 " + Utf8ToU16(std::to_string(w.requests)) + u" 次请求中 " +
           Utf8ToU16(std::to_string(w.Failures())) + u" 次失败，" + Utf8ToU16(percent) + u"%）";
}

std::u16string LineFiguresText(const LineStats& s) {
    auto n = [](std::uint64_t v) { return Utf8ToU16(std::to_string(v)); };
    auto ms = [](std::chrono::microseconds us) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", static_cast<double>(us.count()) / 1000.0);
        return Utf8ToU16(text);
    };
    std::uint64_t exceptions = 0;
    std::u16string byCode;
    // Code 2 three times and code 3 once give a total of 4 and a bracket with 2：3 and 3：1. Without
    // exceptions the total is 0 and the bracket is left out.
    for (const auto& [code, count] : s.exceptions) {
        exceptions += count;
        byCode += (byCode.empty() ? u"（代码 " : u"，") + n(static_cast<std::uint64_t>(code)) +
                  u"：" + n(count);
    }
    if (!byCode.empty()) {
        byCode += u"）";
    }
    return u"请求：" + n(s.requests) + u"\n应答：" + n(s.replies) + u"\n超时：" + n(s.timeouts) +
           u"\nCRC 错误：" + n(s.crcFailures) + u"\n其他站应答：" + n(s.otherStation) +
           u"\n异常应答：" + n(exceptions) + byCode + u"\n重试：" + n(s.retries) +
           u"\n往返时间（毫秒）：最近 " + ms(s.lastRoundTrip) + u"，平均 " + ms(s.MeanRoundTrip()) +
           u"，最长 " + ms(s.worstRoundTrip) + u"\n迟到应答（已丢弃）：" + n(s.lateReplies);
}

std::u16string LineQualityText(LineQuality quality) {
    switch (quality) {
        case LineQuality::Idle:
            return u"无通讯";
        case LineQuality::Good:
            return u"通讯良好";
        case LineQuality::Fair:
            return u"偶有失败";
        case LineQuality::Poor:
            return u"通讯较差";
    }
    return {};
}

std::u16string LineMarkToolTip(LineQuality quality, const LineHealthWatch::Settings& settings) {
    const char16_t* colour = u"灰色";
    switch (quality) {
        case LineQuality::Good:
            colour = u"绿色";
            break;
        case LineQuality::Fair:
            colour = u"黄色";
            break;
        case LineQuality::Poor:
            colour = u"红色";
            break;
        case LineQuality::Idle:
            break;
    }
    const long long seconds = settings.window.count();
    char threshold[32];
    std::snprintf(threshold, sizeof threshold, "%g", 100.0 * settings.threshold);
    // The 1% below repeats the 0.01 in Quality() as plain text, so the two have to change
    // together, while the red threshold comes from the settings. Only the parts passed through
    // FormatU16 double their percent signs.
    return std::u16string(colour) + u"：" + LineQualityText(quality) + u"（点击查看通讯统计）\n" +
           FormatU16("按本次连接最近%lld秒的请求：", seconds) +
           u"绿色＝失败少于1%；黄色＝偶有失败；" + u"红色＝失败达" + Utf8ToU16(threshold) +
           FormatU16("%%以上（至少%llu次请求）；灰色＝无通讯（未连接或尚无请求）。",
                     static_cast<unsigned long long>(settings.minRequests));
}

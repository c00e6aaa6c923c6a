/*
 * Estimates from logged rows how long replies take to begin, and words the result. Each answered
 * reply's wire time is subtracted from its answer time, and the median is compared with the
 * longest request's wire time plus a fixed allowance for the drive. MeasureRecentTurnaround picks
 * the newest rows for that calculation, and TurnaroundText prints its result.
 */
#include "link/turnaround.h"

#include <algorithm>
#include <cstdio>

TurnaroundSeen MeasureTurnaround(const std::vector<traffic::Record>& rows, int baud) {
    TurnaroundSeen seen;
    if (baud <= 0) {
        return seen;
    }
    const auto wire = [baud](std::size_t bytes) {
        // Ten bits a byte times 1,000,000 µs, divided by the baud rate: 45 bytes at 9600 baud take
        // 46875 µs.
        return std::chrono::microseconds(static_cast<long long>(bytes) * 10'000'000LL / baud);
    };
    std::vector<std::chrono::microseconds> turnarounds;
    std::chrono::microseconds longestRequest{0};
    std::size_t requestBytes = 0;
    for (const traffic::Record& r : rows) {
        if (r.outcome != traffic::Outcome::Answered) {
            continue;
        }
        if (r.direction == traffic::Direction::Sent) {
            // Relies on the request's row coming before its reply's, the order in which
            // Exchange::Finish appends them.
            requestBytes = r.bytes.size();
            continue;
        }
        // The reply's last byte came `answerUs` after sending; its first byte
        // came one reply's wire time before that.
        const auto first = std::chrono::microseconds(r.answerUs) - wire(r.bytes.size());
        // An answer time shorter than the computed wire time would give a negative delay, so it
        // counts as zero.
        turnarounds.push_back(std::max(first, std::chrono::microseconds(0)));
        longestRequest = std::max(longestRequest, wire(requestBytes));
    }
    if (turnarounds.empty()) {
        return seen;
    }
    std::nth_element(turnarounds.begin(), turnarounds.begin() + turnarounds.size() / 2,
                     turnarounds.end());
    seen.replies = static_cast<int>(turnarounds.size());
    // With an even number this is the upper middle value, the third smallest of four. A few slow
    // replies hardly move it.
    seen.median = turnarounds[turnarounds.size() / 2];
    seen.explained = longestRequest + kDriveTurnaround;
    // At 9600 baud, an 8-byte request explains 8333 + 2000 = 10333 µs, so the median must exceed
    // 13333 µs.
    seen.adapterLikely = seen.median > seen.explained + kAdapterSuspect;
    return seen;
}

TurnaroundSeen MeasureRecentTurnaround(std::uint64_t afterSeq, std::size_t maxRows, int baud) {
    const std::uint64_t last = traffic::LastSeq();
    // Since keeps the oldest rows when it cuts, so the start is moved forward: last 1000 and
    // maxRows 400 give rows 601 to 1000. The comparison also keeps the unsigned subtraction from
    // wrapping.
    const std::uint64_t from = last > maxRows ? std::max(afterSeq, last - maxRows) : afterSeq;
    return MeasureTurnaround(traffic::Since(from, maxRows), baud);
}

std::string TurnaroundText(const TurnaroundSeen& seen) {
    if (seen.replies == 0) {
        return {};
    }
    auto ms = [](std::chrono::microseconds us) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", static_cast<double>(us.count()) / 1000.0);
        return std::string(text);
    };
    // Broken into short lines: the window shows them as they are.
    std::string out = "应答延时（请求发出到应答首字节，" + std::to_string(seen.replies) +
                      " 次应答的中位数）：" + ms(seen.median) + " ms，线路与驱动器最多需 " +
                      ms(seen.explained) + " ms\n";
    if (seen.adapterLikely) {
        out += "应答比线路与驱动器所需晚 " + ms(seen.median - seen.explained) +
               " ms：USB 串口适配器的延迟计时器可能过高，建议改为 1 ms。\n"
               "Linux：以 root 执行 echo 1 > /sys/bus/usb-serial/devices/ttyUSB0/latency_timer"
               "（ttyUSB0 换成适配器的设备名）\n"
               "Windows：设备管理器 → 该端口的属性 → 端口设置 → 高级 → 延迟计时器\n";
    }
    return out;
}

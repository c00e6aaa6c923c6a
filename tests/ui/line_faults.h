#pragma once
// What the line can hand a request instead of the drive's answer, made by the
// simulated drive's fault switches, and what a failure message must say for
// each after "失败代码:0, 代码解析:": no reply of the drive's carried a code.
// A request of the window runs with its faults while the link is held, so no
// poll or worker of another page can take one of them first.

#include <QString>
#include <functional>
#include <vector>

#include "link_settle.h"
#include "sim/sim_drive.h"

struct LineFault {
    const char* name;
    // Makes the next `replies` replies go wrong.
    std::function<void(sim::SimDrive&, int replies)> inject;
    QString cause;
};

// `responseMs` is the request's reply time-out: the late reply comes after it
// but well inside the time the link waits out a reply still owed.
inline std::vector<LineFault> LineFaults(int responseMs) {
    return {
        {"no reply", [](sim::SimDrive& d, int n) { d.DropReplies(n); },
         QStringLiteral("超时无应答")},
        {"late reply",
         [responseMs](sim::SimDrive& d, int n) { d.DelayReplies(n, responseMs + 150); },
         QStringLiteral("超时无应答")},
        {"CRC error", [](sim::SimDrive& d, int n) { d.CorruptCrc(n); },
         QStringLiteral("应答CRC校验失败（线路干扰或波特率不符）")},
        {"another station", [](sim::SimDrive& d, int n) { d.AnswerFromStation(n, 7); },
         QStringLiteral("应答来自站号7，而非站号1")},
        {"echo mismatch", [](sim::SimDrive& d, int n) { d.AlterEchoes(n); },
         QStringLiteral("应答与请求不符（迟到的应答或回显不符），已丢弃")},
    };
}

// Runs `act` (which queues the window's request and must not wait for the
// link) while the link is held, then gives the drive `fault` for `replies`
// replies and lets the request run.
inline void WithFaultOnTheLine(sim::SimDrive& drive, const LineFault& fault, int replies,
                               const std::function<void()>& act) {
    {
        LinkHold hold;
        act();
        fault.inject(drive, replies);
    }
    SettleLink();
    drive.ClearFaults();
}

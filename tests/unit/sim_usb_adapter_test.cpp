// How the simulated USB adapter hands a reply over: full packets at once, the
// rest on the next tick of its latency timer, never before the wire has it.
#include <gtest/gtest.h>

#include <vector>

#include "sim/usb_adapter.h"

namespace {

using Clock = sim::UsbAdapter::Clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// The clock's epoch serves as the start, so times in the tests are plain offsets from it.
const Clock::time_point kStart{};

// `count` bytes complete on the wire every `byteUs` from `first`.
std::vector<Clock::time_point> Bytes(Clock::time_point first, int count, int byteUs) {
    std::vector<Clock::time_point> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(first + microseconds(static_cast<long>(i) * byteUs));
    }
    return out;
}

// The defaulted comparison lets whole vectors of packets be compared in one check.
struct Packet {
    long atUs;
    std::size_t count;
    bool operator==(const Packet&) const = default;
};

std::vector<Packet> Us(const std::vector<sim::AdapterPacket>& packets) {
    std::vector<Packet> out;
    for (const auto& p : packets) {
        out.push_back(
            {static_cast<long>(std::chrono::duration_cast<microseconds>(p.at - kStart).count()),
             p.count});
    }
    return out;
}

struct Case {
    const char* what;
    long firstUs;
    int bytes;
    int byteUs;
    std::vector<Packet> expected;
};

// The short reply ends at 3000 + 6 × 87 = 3522 µs and waits for the tick at 16000. In the third
// case the 62nd byte completes at 6307 µs and sends a full packet, which restarts the timer: the
// other 23 bytes leave at 22307, not at 16000. On the slow line, bytes complete at 0, 10, 20 and
// 30 ms, so each tick takes two.
TEST(UsbAdapter, HoldsBytesUntilPacketFullOrTimerTick) {
    // Latency 16 ms, the timer started at 0 and ticking idle every 16 ms.
    const Case cases[] = {
        {"short reply waits for the next tick", 3000, 7, 87, {{16000, 7}}},
        {"reply right after a tick waits a whole period", 16100, 7, 87, {{32000, 7}}},
        {"a full packet goes at its 62nd byte, the rest a period later",
         1000,
         85,
         87,
         {{1000 + 61 * 87, 62}, {1000 + 61 * 87 + 16000, 23}}},
        {"exactly two packets go out with no wait",
         1000,
         124,
         10,
         {{1000 + 61 * 10, 62}, {1000 + 123 * 10, 62}}},
        {"a slow line is cut by the timer", 0, 4, 10000, {{16000, 2}, {32000, 2}}},
    };
    for (const Case& c : cases) {
        // The timer's phase carries over between deliveries, so each case needs a new adapter.
        sim::UsbAdapter adapter(milliseconds(16), microseconds(0), 1, kStart);
        EXPECT_EQ(Us(adapter.Deliver(Bytes(kStart + microseconds(c.firstUs), c.bytes, c.byteUs))),
                  c.expected)
            << c.what;
    }
}

TEST(UsbAdapter, JitterOnlyDelaysAndStaysWithinItsBound) {
    sim::UsbAdapter adapter(milliseconds(16), milliseconds(4), 7, kStart);
    Clock::time_point first = kStart + microseconds(500);
    bool delayed = false;
    for (int i = 0; i < 200; ++i) {
        const auto arrivals = Bytes(first, 9, 87);
        const auto packets = adapter.Deliver(arrivals);
        ASSERT_EQ(packets.size(), 1U);
        EXPECT_EQ(packets[0].count, 9U);
        const auto hold = packets[0].at - arrivals.back();
        // The hold is measured from the last byte's arrival: never negative, and at most one
        // latency period plus the 4 ms jitter.
        EXPECT_GE(hold, Clock::duration(0));
        EXPECT_LE(hold, milliseconds(16 + 4));
        // Without jitter the handovers would fall on multiples of 16 ms; one off that grid is
        // enough to show that it acts.
        delayed = delayed || (packets[0].at - kStart) % milliseconds(16) != Clock::duration(0);
        // The next reply starts after the previous handover, so replies never overlap and each
        // gives one packet.
        first = packets[0].at + milliseconds(3);
    }
    EXPECT_TRUE(delayed);
}

}  // namespace

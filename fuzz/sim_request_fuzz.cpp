// The simulated drive's receiving side fed with any byte stream from the
// master: framing, CRC, every function code and register rule.

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "sim/drive_state.h"
#include "sim/fault_switches.h"
#include "sim/request_handler.h"
#include "sim/rtu_framer.h"

namespace {

sim::SimConfig FuzzConfig() {
    sim::SimConfig config;
    for (int row = 0; row < 40; ++row) {
        auto& rule = config.parameters[static_cast<std::size_t>(row)];
        rule.defined = true;
        rule.minimum = -1000;
        rule.maximum = 1000;
        rule.readOnly = row == 1;
    }
    config.jogSpeedAddress = 5;
    config.camStart = 320;
    config.camLength = 78;
    config.states = {{2048, false, true, 1.0, sim::StateQuantity::Speed},
                     {2050, true, true, 1.0, sim::StateQuantity::Position},
                     {2052, false, false, 0.01, sim::StateQuantity::Current}};
    return config;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const sim::SimConfig config = FuzzConfig();
    const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    sim::DriveState state(config, {}, 2048, t0);
    sim::FaultSwitches faults;
    sim::RtuFramer framer;
    // The first byte splits the stream into two arrivals some milliseconds apart.
    const std::size_t split = size > 0 ? data[0] % (size + 1) : 0;
    auto now = t0;
    auto serve = [&](bool silence) {
        while (auto frame = framer.Next(silence)) {
            if (frame->skipped) {
                continue;
            }
            const auto outcome = frame->crcOk
                                     ? sim::HandleRequest(frame->bytes, 1, state, faults, 7, now)
                                     : sim::HandleBadCrc(frame->bytes, 1);
            if (outcome.reply && outcome.bytes.size() < 5) {
                __builtin_trap();  // every reply has at least station, code, one byte, CRC
            }
        }
    };
    framer.Push(data, split, now);
    serve(false);
    now += std::chrono::milliseconds(3);
    framer.Push(data + split, size - split, now);
    serve(false);
    serve(true);
    return 0;
}

#pragma once
// Answers one request frame (CRC already checked) the way the drive does.

#include <chrono>
#include <cstdint>
#include <vector>

#include "sim/drive_state.h"
#include "sim/fault_switches.h"

namespace sim {

struct RequestOutcome {
    bool reply = false;                 // false: stay silent (other station, broadcast)
    std::vector<std::uint8_t> bytes;    // the reply, CRC included
    std::chrono::milliseconds work{0};  // time the drive takes before it answers
};

// station: the drive's own station. Applies writes to `state`.
RequestOutcome HandleRequest(const std::vector<std::uint8_t>& frame, int station, DriveState& state,
                             const FaultSwitches& faults, std::uint32_t spectrumSeed,
                             std::chrono::steady_clock::time_point now);

// The answer to a request whose CRC failed: exception 3 from the drive's own
// station; nothing for another station or a fragment without a function code.
RequestOutcome HandleBadCrc(const std::vector<std::uint8_t>& frame, int station);

std::vector<std::uint8_t> ExceptionReply(int station, int function, int code);

}  // namespace sim

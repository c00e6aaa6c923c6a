/*
 * Keeps per-register and per-function overrides in maps and counted reply faults in plain
 * counters. The lookups are asked while a request is being answered and change nothing; Apply runs
 * on the finished reply and uses the counters up. In the exception maps a code of 0 is never
 * stored, so 0 can stand for no override.
 */
#include "sim/fault_switches.h"

#include "sim/rtu_crc.h"

namespace sim {

void FaultSwitches::ExceptionForRegister(int address, int code) {
    if (code == 0) {
        registerCodes_.erase(address);
    } else {
        registerCodes_[address] = code;
    }
}

void FaultSwitches::ExceptionForFunction(int function, int code) {
    if (code == 0) {
        functionCodes_.erase(function);
    } else {
        functionCodes_[function] = code;
    }
}

int FaultSwitches::ExceptionFor(int function) const {
    const auto it = functionCodes_.find(function);
    return it == functionCodes_.end() ? 0 : it->second;
}

// The lowest overridden address in the range decides. With overrides at 12 and 15, reading 4
// registers from 10 finds 12; reading 2 from 13 finds 15, which is past the end, so 0.
int FaultSwitches::ExceptionFor(int firstRegister, int count) const {
    const auto it = registerCodes_.lower_bound(firstRegister);
    if (it != registerCodes_.end() && it->first < firstRegister + count) {
        return it->second;
    }
    return 0;
}

void FaultSwitches::ExceptionForWrite(int address, int code) {
    if (code == 0) {
        writeCodes_.erase(address);
    } else {
        writeCodes_[address] = code;
    }
}

int FaultSwitches::WriteExceptionFor(int address) const {
    const auto it = writeCodes_.find(address);
    return it == writeCodes_.end() ? 0 : it->second;
}

// Compared as signed: 0xFFFF is -1 and passes a maximum of 100.
std::uint16_t FaultSwitches::Clamped(int address, std::uint16_t word) const {
    const auto it = clamps_.find(address);
    if (it == clamps_.end() || static_cast<std::int16_t>(word) <= it->second) {
        return word;
    }
    return static_cast<std::uint16_t>(it->second);
}

// The order matters: altered replies get a new CRC first, so later corruption is not repaired. A
// dropped reply uses up no other counter.
ReplyPlan FaultSwitches::Apply(std::vector<std::uint8_t>& reply) {
    ReplyPlan plan;
    if (drop_ > 0) {
        --drop_;
        plan.send = false;
        return plan;
    }
    if (echo_ > 0 && reply.size() == 8 && (reply[1] == 0x06 || reply[1] == 0x10)) {
        --echo_;
        reply[5] ^= 0x01;
        reply.resize(reply.size() - 2);
        AppendCrc(reply);
    }
    if (stationCount_ > 0 && reply.size() >= 3) {
        --stationCount_;
        reply[0] = static_cast<std::uint8_t>(station_);
        reply.resize(reply.size() - 2);
        AppendCrc(reply);
    }
    if (corrupt_ > 0 && reply.size() >= 2) {
        --corrupt_;
        reply[reply.size() - 1] ^= 0xFF;
    }
    if (truncate_ > 0) {
        --truncate_;
        if (truncateKeep_ >= 0 && static_cast<std::size_t>(truncateKeep_) < reply.size()) {
            reply.resize(static_cast<std::size_t>(truncateKeep_));
        }
    }
    if (delayCount_ > 0) {
        --delayCount_;
        plan.delayMs = delayMs_;
    }
    return plan;
}

}  // namespace sim

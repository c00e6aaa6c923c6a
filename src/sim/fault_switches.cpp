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

int FaultSwitches::ExceptionFor(int firstRegister, int count) const {
    const auto it = registerCodes_.lower_bound(firstRegister);
    if (it != registerCodes_.end() && it->first < firstRegister + count) {
        return it->second;
    }
    return 0;
}

ReplyPlan FaultSwitches::Apply(std::vector<std::uint8_t>& reply) {
    ReplyPlan plan;
    if (drop_ > 0) {
        --drop_;
        plan.send = false;
        return plan;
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

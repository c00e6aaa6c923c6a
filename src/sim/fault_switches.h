#pragma once
// Misbehaviour on demand, as a test server of a Modbus library offers it: each
// counted fault applies to the next replies and then wears off; the exception
// overrides stay until cleared.

#include <cstdint>
#include <map>
#include <vector>

namespace sim {

struct ReplyPlan {
    bool send = true;
    int delayMs = 0;
};

class FaultSwitches {
public:
    void DropReplies(int count) { drop_ = count; }
    void CorruptCrc(int count) { corrupt_ = count; }
    void TruncateReplies(int count, int keepBytes) {
        truncate_ = count;
        truncateKeep_ = keepBytes;
    }
    void AnswerFromStation(int count, int station) {
        stationCount_ = count;
        station_ = station;
    }
    // A drive that answers a write with another value than was sent, as one
    // that clamps and echoes what it took: the next `count` replies to
    // function 06 or 16 carry a changed value (or count) word, CRC intact.
    void AlterEchoes(int count) { echo_ = count; }
    void DelayReplies(int count, int delayMs) {
        delayCount_ = count;
        delayMs_ = delayMs;
    }
    void ExceptionForRegister(int address, int code);
    void ExceptionForFunction(int function, int code);
    // Exception `code` (0 clears) for writes to `address` only; reads still work.
    void ExceptionForWrite(int address, int code);
    int WriteExceptionFor(int address) const;
    // A drive that clamps silently: a write above `maximum` (signed) to
    // `address`, alone or in a block, is acknowledged, but the register takes
    // `maximum`.
    void ClampWrites(int address, std::int16_t maximum) { clamps_[address] = maximum; }
    // The word a write leaves in `address`.
    std::uint16_t Clamped(int address, std::uint16_t word) const;
    void Clear() { *this = FaultSwitches(); }

    // Exception code forced for a function, or for any register of a range; 0: none.
    int ExceptionFor(int function) const;
    int ExceptionFor(int firstRegister, int count) const;

    // Applies the counted faults to a reply about to be sent (it may be changed).
    ReplyPlan Apply(std::vector<std::uint8_t>& reply);

private:
    int drop_ = 0;
    int corrupt_ = 0;
    int truncate_ = 0;
    int truncateKeep_ = 0;
    int stationCount_ = 0;
    int station_ = 0;
    int echo_ = 0;
    int delayCount_ = 0;
    int delayMs_ = 0;
    std::map<int, int> registerCodes_;
    std::map<int, int> functionCodes_;
    std::map<int, std::int16_t> clamps_;
    std::map<int, int> writeCodes_;
};

}  // namespace sim

#pragma once
// Cuts the byte stream a slave receives into request frames. A request's end is
// known from its function code (the standard request sizes, plus 0x55 and 0x66
// of this drive); anything else ends with the line's silence. Garbage in front of
// a good request is skipped so the slave resynchronises without waiting.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace sim {

using SteadyTime = std::chrono::steady_clock::time_point;

struct ReceivedFrame {
    std::vector<std::uint8_t> bytes;
    SteadyTime firstByte;
    SteadyTime lastByte;
    bool crcOk = false;
    // Bytes dropped to reach a good request behind them; never answered.
    bool skipped = false;
};

class RtuFramer {
public:
    // A request is never longer than this (function 16 with 123 registers is 255).
    static constexpr std::size_t kMaxPending = 512;

    // Length of the request starting at data: > 0 its length, 0 more bytes are
    // needed to tell, -1 a function code whose request size is unknown.
    static int ExpectedLength(const std::uint8_t* data, std::size_t available);

    void Push(const std::uint8_t* data, std::size_t size, SteadyTime at);

    // The next frame that can be cut. With `silence` (the line has been quiet
    // long enough) whatever is left is judged as one frame.
    std::optional<ReceivedFrame> Next(bool silence);

    bool HasPending() const { return !pending_.empty(); }
    SteadyTime LastByteTime() const { return lastByte_; }

private:
    ReceivedFrame Take(std::size_t count, bool crcOk, bool skipped);

    std::vector<std::uint8_t> pending_;
    std::vector<SteadyTime> arrival_;
    SteadyTime lastByte_{};
};

}  // namespace sim

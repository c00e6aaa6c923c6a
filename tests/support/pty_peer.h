#pragma once
// The far end of a pseudo-terminal, driven byte by byte from a test: it stands
// in for a drive that answers exactly what the test scripts, including replies
// no real simulator would make.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class PtyPeer {
public:
    using Clock = std::chrono::steady_clock;

    PtyPeer();
    ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    bool ok() const { return master_ >= 0; }
    // The device the program opens like a serial port.
    const std::string& slavePath() const { return slavePath_; }

    // Reads exactly `count` bytes the program sent, or fewer when `timeout`
    // passes first. `firstByte` gets the time the first of them was seen.
    std::vector<std::uint8_t> Read(std::size_t count, std::chrono::milliseconds timeout,
                                   Clock::time_point* firstByte = nullptr);
    // True when the program sent nothing within `within`.
    bool Silent(std::chrono::milliseconds within);
    // Puts bytes on the line. Returns the time just before the last byte went
    // out: the program cannot have had the whole frame earlier, even when this
    // thread is preempted right after writing.
    Clock::time_point Write(const std::vector<std::uint8_t>& bytes);
    // An unplugged adapter: the program's side of the line stops working.
    void Close();

private:
    int master_ = -1;
    std::string slavePath_;
};

// `bytes` followed by their Modbus CRC, low byte first.
std::vector<std::uint8_t> WithCrc(std::vector<std::uint8_t> bytes);

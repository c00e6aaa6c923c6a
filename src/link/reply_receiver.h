#pragma once
// Receives one RTU reply from a byte source, sized by the rules of rtu_frame.h.
// The source is abstract so the receiver can be fed from memory (fuzzing, tests)
// as well as from the serial line.

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace rtu {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Waits at most `timeout` for bytes and reads up to `max` of them.
    // Returns the number read (> 0), 0 on time-out, -1 on a line error.
    virtual long Read(std::uint8_t* dest, std::size_t max, std::chrono::microseconds timeout) = 0;
};

struct ReplyTimeouts {
    std::chrono::microseconds response{100000};  // until the first byte
    std::chrono::microseconds byte{500000};      // between later bytes
};

enum class ReceiveStatus {
    Complete,   // as many bytes as the reply's header announced
    Timeout,    // the line fell silent early (possibly after some bytes)
    LineError,  // the device reported an error or vanished
    TooLong,    // a block byte count the reply buffer cannot hold
};

struct ReceiveResult {
    ReceiveStatus status = ReceiveStatus::Timeout;
    std::size_t length = 0;                     // bytes received, also on failure
    std::chrono::steady_clock::time_point end;  // when the last byte was read
};

// `buffer` holds kReplyBufferSize bytes. Never reads past the announced end of
// the reply, so the next frame's bytes stay on the line.
ReceiveResult ReceiveReply(ByteSource& source, const ReplyTimeouts& timeouts, std::uint8_t* buffer);

}  // namespace rtu

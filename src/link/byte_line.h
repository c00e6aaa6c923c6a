#pragma once
// The serial port as bytes: the only place the program touches the operating
// system's serial device. One implementation per platform; tests and the
// fuzzers feed the receiver through the same ByteSource face.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "link/reply_receiver.h"

// Why a port could not be opened, so the user can be told what to fix.
enum class LinkOpenError { None, CreateFailed, PermissionDenied, Busy, NotFound, Other };

inline void SetOpenError(LinkOpenError* error, LinkOpenError value) {
    if (error != nullptr) {
        *error = value;
    }
}

class ByteLine : public rtu::ByteSource {
public:
    // Writes all of `data` or gives up once `limit` has passed; false when not
    // everything went out.
    virtual bool Write(const std::uint8_t* data, std::size_t length,
                       std::chrono::milliseconds limit) = 0;
    // True once unread bytes are waiting, false when `limit` passed first;
    // reads nothing.
    virtual bool WaitInput(std::chrono::milliseconds limit) = 0;
    // Discards what has arrived and not been read.
    virtual void FlushInput() = 0;
    // True when the device is gone (unplugged, hung up): nothing will work on
    // it again until it is opened anew.
    virtual bool Lost() = 0;
};

// Opens `device` at `baud`, 8 data bits, no parity, one stop bit, raw, for
// this program alone. Closing is destroying the line.
std::unique_ptr<ByteLine> OpenSerialLine(const std::string& device, int baud, LinkOpenError* error);

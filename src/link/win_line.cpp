// The serial line on Windows: "\\.\COMn" opened for this program alone (the
// system refuses a second opener), with blocking reads and writes bounded by
// the port's own time-outs. Waiting for a reply is a read of one byte: a full
// buffer ends it the moment that byte arrives, the total time-out otherwise;
// what arrived with it is then read from the driver's queue without waiting.
#include <windows.h>

#include <algorithm>
#include <thread>

#include "link/byte_line.h"

namespace {

using Clock = std::chrono::steady_clock;

LinkOpenError ErrorFromLastError(DWORD err) {
    switch (err) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_UNIT:
            return LinkOpenError::NotFound;
        // A port another program holds answers "access denied".
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_BUSY:
            return LinkOpenError::Busy;
        default:
            return LinkOpenError::Other;
    }
}

bool SupportedBaud(int baud) {
    static constexpr int kRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400};
    return std::find(std::begin(kRates), std::end(kRates), baud) != std::end(kRates);
}

// "COM3" and "\\.\COM3" both name the port; only the second form opens COM10
// and above, so every name without it gets it.
std::wstring DevicePath(const std::string& device) {
    std::string path = device;
    if (path.rfind("\\\\", 0) != 0) {
        path = "\\\\.\\" + path;
    }
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(n, 0)), L'\0');
    if (n > 0) {
        ::MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), wide.data(),
                              n);
    }
    return wide;
}

DWORD Milliseconds(std::chrono::microseconds t) {
    const auto ms = (std::max<long long>(t.count(), 0) + 999) / 1000;
    return static_cast<DWORD>(std::min<long long>(ms, MAXDWORD - 1));
}

class WinLine final : public ByteLine {
public:
    explicit WinLine(HANDLE handle) : handle_(handle) {}
    ~WinLine() override { ::CloseHandle(handle_); }
    WinLine(const WinLine&) = delete;
    WinLine& operator=(const WinLine&) = delete;

    long Read(std::uint8_t* dest, std::size_t max, std::chrono::microseconds timeout) override {
        if (max == 0) {
            return 0;
        }
        long queued = Queued();
        if (queued < 0) {
            return -1;
        }
        long got = 0;
        if (queued == 0) {
            const DWORD ms = Milliseconds(timeout);
            if (ms == 0) {
                return 0;  // all-zero time-outs would mean "wait for ever"
            }
            DWORD n = 0;
            if (!SetReadTimeout(ms) || !::ReadFile(handle_, dest, 1, &n, nullptr)) {
                return -1;
            }
            if (n == 0) {
                return 0;
            }
            got = 1;
            queued = Queued();
            if (queued < 0) {
                return got;
            }
        }
        const auto want = static_cast<DWORD>(std::min<std::size_t>(
            static_cast<std::size_t>(queued), max - static_cast<std::size_t>(got)));
        if (want > 0) {
            // As many as are queued: the read ends at once, whatever its time-out.
            if (readTimeout_ == 0 && !SetReadTimeout(1)) {
                return got > 0 ? got : -1;
            }
            DWORD n = 0;
            if (!::ReadFile(handle_, dest + got, want, &n, nullptr)) {
                return got > 0 ? got : -1;
            }
            got += static_cast<long>(n);
        }
        return got;
    }

    bool Write(const std::uint8_t* data, std::size_t length,
               std::chrono::milliseconds limit) override {
        const auto deadline = Clock::now() + limit;
        std::size_t sent = 0;
        while (sent < length) {
            const auto left =
                std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
            if (left.count() <= 0 || !SetWriteTimeout(Milliseconds(left))) {
                return false;
            }
            DWORD n = 0;
            const auto chunk = static_cast<DWORD>(std::min<std::size_t>(length - sent, 1u << 16));
            if (!::WriteFile(handle_, data + sent, chunk, &n, nullptr)) {
                return false;
            }
            sent += n;
        }
        return true;
    }

    bool WaitInput(std::chrono::milliseconds limit) override {
        // The port offers no wait that leaves the byte unread, short of
        // overlapped I/O; a millisecond's nap between looks is close enough.
        const auto deadline = Clock::now() + limit;
        for (;;) {
            const long queued = Queued();
            if (queued != 0) {
                return queued > 0;
            }
            if (Clock::now() >= deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    void FlushInput() override { ::PurgeComm(handle_, PURGE_RXCLEAR | PURGE_RXABORT); }

    bool Lost() override { return Queued() < 0; }

private:
    // Bytes waiting in the driver, or -1 when the port is gone (a removed
    // USB adapter fails every call).
    long Queued() {
        DWORD errors = 0;
        COMSTAT stat{};
        if (!::ClearCommError(handle_, &errors, &stat)) {
            return -1;
        }
        return static_cast<long>(stat.cbInQue);
    }

    bool SetReadTimeout(DWORD ms) {
        if (ms == readTimeout_) {
            return true;
        }
        readTimeout_ = ms;
        return Apply();
    }

    bool SetWriteTimeout(DWORD ms) {
        if (ms == writeTimeout_) {
            return true;
        }
        writeTimeout_ = ms;
        return Apply();
    }

    bool Apply() {
        COMMTIMEOUTS t{};
        t.ReadIntervalTimeout = 0;
        t.ReadTotalTimeoutMultiplier = 0;
        t.ReadTotalTimeoutConstant = readTimeout_;
        t.WriteTotalTimeoutMultiplier = 0;
        t.WriteTotalTimeoutConstant = writeTimeout_;
        return ::SetCommTimeouts(handle_, &t) != 0;
    }

    HANDLE handle_;
    DWORD readTimeout_ = 0;
    DWORD writeTimeout_ = 0;
};

}  // namespace

std::unique_ptr<ByteLine> OpenSerialLine(const std::string& device, int baud,
                                         LinkOpenError* error) {
    SetOpenError(error, LinkOpenError::None);
    if (device.empty() || !SupportedBaud(baud)) {
        SetOpenError(error, LinkOpenError::CreateFailed);
        return nullptr;
    }
    // No sharing: two programs on one RS-485 line would take each other's replies.
    const HANDLE handle = ::CreateFileW(DevicePath(device).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        SetOpenError(error, ErrorFromLastError(::GetLastError()));
        return nullptr;
    }
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(handle, &dcb)) {
        // Opened, but not a serial port.
        ::CloseHandle(handle);
        SetOpenError(error, LinkOpenError::Other);
        return nullptr;
    }
    // Raw bytes, 8N1, no flow control, no character replaced or dropped.
    dcb.BaudRate = static_cast<DWORD>(baud);
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    auto line = std::make_unique<WinLine>(handle);
    if (!::SetCommState(handle, &dcb)) {
        SetOpenError(error, ErrorFromLastError(::GetLastError()));
        return nullptr;  // the line closes the handle
    }
    ::PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
    return line;
}

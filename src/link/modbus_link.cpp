#include "link/modbus_link.h"

#include <poll.h>
#include <sys/file.h>

#include <cerrno>

int lastBaudRate = 0;

namespace {

LinkOpenError ErrorFromErrno(int err) {
    switch (err) {
        case EACCES:
        case EPERM:
            return LinkOpenError::PermissionDenied;
        case EBUSY:
        case EWOULDBLOCK:
            return LinkOpenError::Busy;
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case ENOTDIR:
            return LinkOpenError::NotFound;
        default:
            return LinkOpenError::Other;
    }
}

void SetError(LinkOpenError* error, LinkOpenError value) {
    if (error != nullptr) {
        *error = value;
    }
}

}  // namespace

modbus_t* OpenLink(const std::string& device, int baud, int station, LinkOpenError* error) {
    SetError(error, LinkOpenError::None);
    modbus_t* ctx = modbus_new_rtu(device.c_str(), baud, 'N', 8, 1);
    if (ctx == nullptr) {
        SetError(error, LinkOpenError::CreateFailed);
        return nullptr;
    }
    lastBaudRate = baud;
    // Never let the library reopen a vanished adapter on its own: the user
    // reconnects when the adapter is back.
    modbus_set_error_recovery(ctx, MODBUS_ERROR_RECOVERY_NONE);
    modbus_set_debug(ctx, FALSE);
    if (modbus_set_slave(ctx, station) != 0) {
        modbus_free(ctx);
        SetError(error, LinkOpenError::CreateFailed);
        return nullptr;
    }
    errno = 0;
    if (modbus_connect(ctx) != 0) {
        int err = errno;
        modbus_free(ctx);
        SetError(error, ErrorFromErrno(err));
        return nullptr;
    }
    // Two programs on one RS-485 line would take each other's replies.
    int fd = modbus_get_socket(ctx);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = fd < 0 ? EBADF : errno;
        modbus_close(ctx);
        modbus_free(ctx);
        SetError(error, err == EWOULDBLOCK ? LinkOpenError::Busy : ErrorFromErrno(err));
        return nullptr;
    }
    modbus_set_response_timeout(ctx, 0, 100000);
    modbus_set_byte_timeout(ctx, 0, 500000);
    return ctx;
}

void CloseLink(modbus_t*& ctx) {
    if (ctx != nullptr) {
        modbus_close(ctx);
        modbus_free(ctx);
        ctx = nullptr;
    }
}

void SetLinkTimeouts(modbus_t* ctx, int responseMs, int byteMs) {
    if (ctx == nullptr || responseMs < 0 || byteMs < 0) {
        return;
    }
    modbus_set_response_timeout(ctx, static_cast<std::uint32_t>(responseMs / 1000),
                                static_cast<std::uint32_t>(responseMs % 1000) * 1000U);
    modbus_set_byte_timeout(ctx, static_cast<std::uint32_t>(byteMs / 1000),
                            static_cast<std::uint32_t>(byteMs % 1000) * 1000U);
}

bool LinkLost(modbus_t* ctx) {
    const int fd = ctx != nullptr ? modbus_get_socket(ctx) : -1;
    if (fd < 0) {
        return true;
    }
    pollfd pfd{fd, POLLIN, 0};
    if (::poll(&pfd, 1, 0) < 0) {
        return errno != EINTR;
    }
    return (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

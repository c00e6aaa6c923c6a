/*
 * Implements the same file calls on the C runtime's descriptors. CreateNew and OpenForAppend share
 * Open and differ only in the flags they add to kFlags.
 */
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdint>

#include "base/os_file.h"

namespace osfile {
namespace {

// Binary, or the C runtime turns every "\n" into "\r\n"; not inherited, as
// O_CLOEXEC on POSIX.
constexpr int kFlags = _O_WRONLY | _O_BINARY | _O_NOINHERIT;

int Open(const std::filesystem::path& path, int flags) {
    int fd = -1;
    const errno_t e = _wsopen_s(&fd, path.c_str(), flags, _SH_DENYNO, _S_IREAD | _S_IWRITE);
    if (e != 0) {
        // The error comes back as a return value; it is put in errno because callers look there,
        // as CreateBeside does to tell EEXIST from other failures.
        errno = e;
        return -1;
    }
    return fd;
}

}  // namespace

int CreateNew(const std::filesystem::path& path) {
    return Open(path, kFlags | _O_CREAT | _O_EXCL);
}

int OpenForAppend(const std::filesystem::path& path) {
    return Open(path, kFlags | _O_CREAT | _O_APPEND);
}

long long Size(int fd) {
    return _filelengthi64(fd);
}

bool WriteAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        // _write returns an int, so a larger request could not report its count; the loop sends
        // the rest in further chunks.
        const unsigned chunk = size > INT_MAX ? INT_MAX : static_cast<unsigned>(size);
        const int n = _write(fd, p, chunk);
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            // Without this exit a write of zero bytes would leave size unchanged and the loop
            // would never end.
            errno = ENOSPC;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool FlushToDisk(int fd) {
    return _commit(fd) == 0;
}

bool Close(int fd) {
    return _close(fd) == 0;
}

void TakePermissions(int, const std::filesystem::path&) {}

}  // namespace osfile

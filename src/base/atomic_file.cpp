#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

AtomicFileWriter::AtomicFileWriter(std::filesystem::path target) : target_(std::move(target)) {
    // Beside the target, so the rename stays on one file system and is atomic.
    std::string name = target_.string() + ".XXXXXX";
    fd_ = ::mkstemp(name.data());
    if (fd_ < 0) {
        error_ = "cannot create a file beside " + target_.string() + ": " + std::strerror(errno);
        return;
    }
    tmp_ = name;
}

AtomicFileWriter::~AtomicFileWriter() {
    Discard();
}

void AtomicFileWriter::Discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!tmp_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(tmp_, ignored);
        tmp_.clear();
    }
}

bool AtomicFileWriter::Fail(const std::string& what) {
    if (error_.empty()) {
        error_ = what + " " + tmp_.string() + ": " + std::strerror(errno);
    }
    Discard();
    return false;
}

bool AtomicFileWriter::Write(const void* data, std::size_t size) {
    if (!Ok()) {
        return false;
    }
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Fail("cannot write");
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool AtomicFileWriter::Commit() {
    if (!Ok()) {
        return false;
    }
    // mkstemp creates the file for its owner only; a replaced file keeps its
    // permissions, a new one gets those of an ordinary document.
    struct stat old {};
    ::fchmod(fd_, ::stat(target_.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
    if (::fsync(fd_) != 0) {
        return Fail("cannot flush");
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        return Fail("cannot close");
    }
    std::error_code ec;
    std::filesystem::rename(tmp_, target_, ec);
    if (ec) {
        error_ = "cannot replace " + target_.string() + ": " + ec.message();
        Discard();
        return false;
    }
    tmp_.clear();
    return true;
}

bool WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         std::string* error) {
    AtomicFileWriter out(path);
    if (out.Write(bytes.data(), bytes.size()) && out.Commit()) {
        return true;
    }
    if (error) {
        *error = out.Error();
    }
    return false;
}

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view text,
                         std::string* error) {
    return WriteFileAtomically(
        path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), error);
}

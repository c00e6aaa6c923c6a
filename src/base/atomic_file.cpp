#include "base/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

#include "base/os_file.h"

namespace {

// A name beside the target that no other file has: a fixed stem, so a
// leftover of a crash is recognisable, and a random tail.
int CreateBeside(const std::filesystem::path& target, std::filesystem::path& tmp) {
    static constexpr char kTail[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kTail - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string tail(6, 'x');
        for (char& c : tail) {
            c = kTail[pick(random)];
        }
        tmp = target;
        tmp += "." + tail;
        const int fd = osfile::CreateNew(tmp);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(std::filesystem::path target) : target_(std::move(target)) {
    // Beside the target, so the rename stays on one file system and is atomic.
    std::filesystem::path name;
    fd_ = CreateBeside(target_, name);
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
        osfile::Close(fd_);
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
    return osfile::WriteAll(fd_, data, size) || Fail("cannot write");
}

bool AtomicFileWriter::Commit() {
    if (!Ok()) {
        return false;
    }
    // The temporary file is its owner's only; a replaced file keeps its
    // permissions, a new one gets those of an ordinary document.
    osfile::TakePermissions(fd_, target_);
    if (!osfile::FlushToDisk(fd_)) {
        return Fail("cannot flush");
    }
    const int fd = fd_;
    fd_ = -1;
    if (!osfile::Close(fd)) {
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

#pragma once
// Every file the program writes (settings, parameter files, recordings,
// bitmaps, cam tables, CSV) goes through here: the bytes go to a temporary
// file beside the target, are flushed to the disk, and only then renamed over
// the target, so a failure at any point leaves the previous file as it was.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

class AtomicFileWriter {
public:
    // Creates the temporary file; Ok() tells whether that worked.
    explicit AtomicFileWriter(std::filesystem::path target);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    bool Ok() const { return fd_ >= 0 && error_.empty(); }
    // The first failure, naming the file and the system's reason.
    const std::string& Error() const { return error_; }

    bool Write(const void* data, std::size_t size);
    bool Write(std::string_view text) { return Write(text.data(), text.size()); }
    // Flushes, closes and renames into place. After a failure, or without a
    // Commit, the temporary file is removed and the target is untouched.
    bool Commit();

private:
    bool Fail(const std::string& what);
    void Discard();

    std::filesystem::path target_;
    std::filesystem::path tmp_;
    int fd_ = -1;
    std::string error_;
};

// One whole file in one call. On failure `error` (when given) says why.
bool WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         std::string* error = nullptr);
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view text,
                         std::string* error = nullptr);

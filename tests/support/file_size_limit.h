#pragma once
// Makes every write past `bytes` into a file fail for as long as it lives, as
// a full disk would: the failing path of a file writer can then be tested with
// the real target path. Unlike a read-only folder it also holds for root. Each
// test runs in its own process (or alone), so the limit reaches no other test.
// Windows has no such limit: there Available() is false and the guard does
// nothing; tests skip.

#include <cstdint>
#include <memory>

class FileSizeLimit {
public:
    static bool Available();
    explicit FileSizeLimit(std::uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

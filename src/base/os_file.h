#pragma once
// The few file calls that differ between POSIX and Windows, on C runtime
// descriptors (int) on both, so the writers above them are written once.
// Every call that fails returns -1 or false and leaves the reason in errno.

#include <cstddef>
#include <filesystem>

namespace osfile {

// A new file that must not exist yet, opened for writing (binary, not
// inherited by child processes). POSIX gives it to its owner only.
int CreateNew(const std::filesystem::path& path);

// Opens for appending (binary, not inherited), creating the file when missing;
// every write lands at the end even with another writer on the same file.
int OpenForAppend(const std::filesystem::path& path);

// The size of the open file, or -1.
long long Size(int fd);

// Writes all of `size` bytes, resuming after interruptions and short writes.
bool WriteAll(int fd, const void* data, std::size_t size);

// Pushes the file's contents to the disk.
bool FlushToDisk(int fd);

bool Close(int fd);

// Gives a file about to replace `replaced` the permissions that one has, or
// those of an ordinary document when there is none. Nothing on Windows, where
// a new file inherits its folder's permissions.
void TakePermissions(int fd, const std::filesystem::path& replaced);

}  // namespace osfile

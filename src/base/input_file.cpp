/*
 * Asks the file system about a path without opening the file, and words the first obstacle found;
 * later checks rely on the earlier ones having passed.
 */
#include "base/input_file.h"

#include <system_error>

std::string InputFileProblem(const std::filesystem::path& path, std::uintmax_t maxBytes) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
        return "no such file";
    }
    if (!std::filesystem::is_regular_file(status)) {
        return std::filesystem::is_directory(status) ? "is a directory" : "not a regular file";
    }
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        return "cannot be read";
    }
    // The limit is inclusive: a file of exactly maxBytes passes.
    if (size > maxBytes) {
        return "too large (" + std::to_string(size) + " bytes; at most " +
               std::to_string(maxBytes) + ")";
    }
    return {};
}

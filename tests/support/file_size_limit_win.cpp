/*
 * Gives Windows builds a guard that holds nothing and limits nothing.
 */
#include "support/file_size_limit.h"

struct FileSizeLimit::Saved {};

bool FileSizeLimit::Available() {
    return false;
}

FileSizeLimit::FileSizeLimit(std::uint64_t) {}

FileSizeLimit::~FileSizeLimit() = default;

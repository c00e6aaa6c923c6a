/*
 * Turns the build's KELVARA_SOURCE_DIR definition into a filesystem path.
 */
#include "support/source_tree.h"

std::filesystem::path SourceDir() {
    return KELVARA_SOURCE_DIR;
}

/*
 * Makes a folder under the system's temporary directory by trying random six-character tails until
 * one is free, and deletes it with its contents in the destructor.
 */
#include "support/temp_dir.h"

#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

TempDir::TempDir() {
    // mkdtemp's way, by hand: Windows has no mkdtemp.
    static constexpr char kTail[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    // sizeof counts the closing null: 37 - 2 gives 35, the index of the last character.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kTail - 2);
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "kelvara-";
        for (int i = 0; i < 6; ++i) {
            name += kTail[pick(random)];
        }
        std::error_code ec;
        // False without an error means the name is taken, so another is tried.
        if (std::filesystem::create_directory(base / name, ec)) {
            path_ = base / name;
            return;
        }
        if (ec) {
            throw std::runtime_error("cannot create a folder in " + base.string() + ": " +
                                     ec.message());
        }
    }
    throw std::runtime_error("no free temporary folder name in " + base.string());
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

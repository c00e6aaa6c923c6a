#pragma once
// The drive's parameter registers 0..499 as last read from it (or read back
// after a write). Link jobs fill it on the link's thread while the window
// shows it on its own, so every word, and whether it came from the drive, is
// kept atomically: a reader sees each word whole, old or new.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

class ParamImage {
public:
    static constexpr std::size_t kSize = 500;

    std::int16_t operator[](std::size_t i) const { return words_[i].load(kOrder); }
    // A word the drive gave.
    void Set(std::size_t i, std::int16_t word) {
        words_[i].store(word, kOrder);
        fromDrive_[i].store(true, kOrder);
        fresh_[i].store(true, kOrder);
    }
    // The program wrote register `i`: until it is read again the image cannot
    // say what the drive holds there (it may have clamped or refused).
    void MarkWritten(std::size_t i) {
        if (i < kSize) {
            fresh_[i].store(false, kOrder);
        }
    }
    // Whether word `i` was read from the drive after the program last wrote it.
    bool Fresh(std::size_t i) const { return i < kSize && fresh_[i].load(kOrder); }
    // A word that did not come from the drive (a starting value).
    void Put(std::size_t i, std::int16_t word) { words_[i].store(word, kOrder); }
    // Whether word `i` came from the drive: the change journal's old values.
    bool FromDrive(std::size_t i) const { return i < kSize && fromDrive_[i].load(kOrder); }
    // A copy of every word, for the code that works on a whole image.
    std::array<std::int16_t, kSize> Words() const {
        std::array<std::int16_t, kSize> out{};
        for (std::size_t i = 0; i < kSize; ++i) {
            out[i] = words_[i].load(kOrder);
        }
        return out;
    }
    // All zero, none from the drive: a new drive or none.
    void Clear() {
        for (std::size_t i = 0; i < kSize; ++i) {
            words_[i].store(0, kOrder);
            fromDrive_[i].store(false, kOrder);
            fresh_[i].store(false, kOrder);
        }
    }

private:
    // Each word stands on its own; nothing else is ordered by it.
    static constexpr std::memory_order kOrder = std::memory_order_relaxed;
    std::array<std::atomic<std::int16_t>, kSize> words_{};
    std::array<std::atomic<bool>, kSize> fromDrive_{};
    std::array<std::atomic<bool>, kSize> fresh_{};
};

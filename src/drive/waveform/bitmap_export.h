#pragma once
// Uncompressed device-independent bitmap files (*.bmp) of a captured picture:
// 14-byte file header, 40-byte information header, a colour table for depths of
// 8 bits or less, rows bottom-up, each padded to a multiple of 4 bytes.

#include <cstdint>
#include <filesystem>
#include <vector>

// The file's bit depth for a screen colour depth (planes x bits per pixel):
// 1 -> 1, 2..4 -> 4, 5..8 -> 8, 9..24 -> 24, above 24 -> 32.
int BitmapDepthForScreen(int screenDepth);

struct BitmapPicture {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 32;               // 1, 4, 8, 24 or 32
    std::vector<std::uint32_t> palette;  // 0x00RRGGBB, 2^bits entries for depths <= 8
    // Rows top-down without padding: each (width * bitsPerPixel + 7) / 8 bytes, in
    // the file's pixel layout (blue, green, red[, unused] or packed indexes).
    std::vector<std::uint8_t> rows;
};

std::size_t BitmapRowStride(int width, int bitsPerPixel);  // padded to 4 bytes

// The complete file; empty when the picture is inconsistent.
std::vector<std::uint8_t> EncodeBitmap(const BitmapPicture& picture);

// Written through a temporary file and a rename; false when the picture is
// inconsistent or the file cannot be written.
bool WriteBitmapFile(const std::filesystem::path& path, const BitmapPicture& picture);

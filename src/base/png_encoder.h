#pragma once
// A minimal PNG writer for kelvaractl, which must not link the GUI toolkit:
// 8-bit RGB, no interlace, one zlib stream in a single IDAT chunk.

#include <cstdint>
#include <vector>

// `rgb` holds width x height pixels, rows top to bottom, 3 bytes each.
// Empty when the sizes do not match or compression fails.
std::vector<std::uint8_t> EncodePngRgb(const std::vector<std::uint8_t>& rgb, int width, int height);

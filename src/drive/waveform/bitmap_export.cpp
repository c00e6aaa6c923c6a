/*
 * Turns a captured picture into the bytes of an uncompressed bitmap file and stores them.
 * WriteBitmapFile calls EncodeBitmap, which checks the picture, writes the headers and colour
 * table in little-endian order, then copies the rows from last to first with padding. An empty
 * result stands for an inconsistent picture, and no file is written for it.
 */
#include "drive/waveform/bitmap_export.h"

#include <cstring>

#include "base/atomic_file.h"
#include "drive/waveform/waveform_file.h"

int BitmapDepthForScreen(int screenDepth) {
    if (screenDepth <= 1) {
        return 1;
    }
    if (screenDepth <= 4) {
        return 4;
    }
    if (screenDepth <= 8) {
        return 8;
    }
    if (screenDepth <= 24) {
        return 24;
    }
    return 32;
}

std::size_t BitmapRowStride(int width, int bitsPerPixel) {
    // Rounds the row's bits up to whole 32-bit words: 5 pixels at 24 bits are 120 bits, so 4 words
    // or 16 bytes.
    const std::size_t bits =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(bitsPerPixel);
    return (bits + 31) / 32 * 4;
}

namespace {

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    }
}

bool ValidDepth(int bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32;
}

}  // namespace

std::vector<std::uint8_t> EncodeBitmap(const BitmapPicture& p) {
    if (p.width <= 0 || p.height <= 0 || !ValidDepth(p.bitsPerPixel)) {
        return {};
    }
    const std::size_t rowBytes =
        (static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.bitsPerPixel) + 7) / 8;
    const auto height = static_cast<std::size_t>(p.height);
    // The row loop below takes rowBytes from rows for each line without checking again, so a wrong
    // size must stop here.
    if (p.rows.size() != rowBytes * height) {
        return {};
    }
    const std::size_t tableEntries = p.bitsPerPixel <= 8 ? (std::size_t{1} << p.bitsPerPixel) : 0;
    const std::size_t stride = BitmapRowStride(p.width, p.bitsPerPixel);
    // 14 + 40 header bytes plus 4 per table entry: pixels start at 1078 for 8 bits (256 entries)
    // and at 54 for 24 or 32.
    const std::size_t offset = 54 + 4 * tableEntries;
    const std::size_t fileSize = offset + stride * height;

    std::vector<std::uint8_t> out;
    out.reserve(fileSize);
    out.push_back('B');
    out.push_back('M');
    Put32(out, static_cast<std::uint32_t>(fileSize));
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, static_cast<std::uint32_t>(offset));
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(p.width));
    Put32(out, static_cast<std::uint32_t>(p.height));  // positive: rows bottom-up
    Put16(out, 1);
    Put16(out, static_cast<std::uint16_t>(p.bitsPerPixel));
    for (int k = 0; k < 6; ++k) {
        Put32(out, 0);  // no compression, size, resolutions, colour counts
    }
    for (std::size_t k = 0; k < tableEntries; ++k) {
        // Missing palette entries become black, since offset already counts the full table.
        const std::uint32_t rgb = k < p.palette.size() ? p.palette[k] : 0;
        out.push_back(static_cast<std::uint8_t>(rgb));        // blue
        out.push_back(static_cast<std::uint8_t>(rgb >> 8));   // green
        out.push_back(static_cast<std::uint8_t>(rgb >> 16));  // red
        out.push_back(0);
    }
    // The test comes before the decrement, so the unsigned y runs from height - 1 down to 0 and
    // the loop then ends.
    for (std::size_t y = height; y-- > 0;) {
        const auto first = p.rows.begin() + static_cast<std::ptrdiff_t>(y * rowBytes);
        out.insert(out.end(), first, first + static_cast<std::ptrdiff_t>(rowBytes));
        out.insert(out.end(), stride - rowBytes, 0);
    }
    return out;
}

bool WriteBitmapFile(const std::filesystem::path& path, const BitmapPicture& picture) {
    const std::vector<std::uint8_t> bytes = EncodeBitmap(picture);
    return !bytes.empty() && WriteFileAtomically(path, bytes);
}

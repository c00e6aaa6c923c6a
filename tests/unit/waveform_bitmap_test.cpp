/*
 * Checks the bitmap encoder byte by byte against the BMP layout, and the file writer against
 * pictures whose size and row data disagree. Pictures are built by hand, encoded in memory and
 * read back through Le32 at fixed offsets; the write test uses a temporary directory and looks at
 * what is left on disk.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "drive/waveform/bitmap_export.h"
#include "support/temp_dir.h"

namespace {

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    // The top byte is widened to unsigned before its shift, because 0x80 or more shifted by 24
    // does not fit a signed int.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

TEST(WaveformBitmap, DepthFollowsTheScreen) {
    const std::pair<int, int> cases[] = {{1, 1},  {2, 4},   {4, 4},   {5, 8},   {8, 8},
                                         {9, 24}, {16, 24}, {24, 24}, {25, 32}, {32, 32}};
    for (auto [screen, bits] : cases) {
        EXPECT_EQ(BitmapDepthForScreen(screen), bits) << screen;
    }
}

struct HeaderCase {
    int width, height, bits;
    std::size_t tableBytes, stride;
};

TEST(WaveformBitmap, HeadersTablesAndPadding) {
    // Stride is the row size rounded up to 4 bytes: 9 pixels of 4 bits are 36 bits, so 5 bytes
    // padded to 8. The table is 4 bytes for each possible colour, 16 * 4 = 64 here, even though
    // the palette below has one entry.
    const HeaderCase cases[] = {
        {3, 2, 24, 0, 12}, {5, 3, 32, 0, 20}, {3, 1, 8, 1024, 4},
        {9, 2, 4, 64, 8},  {33, 2, 1, 8, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        BitmapPicture p;
        p.width = c.width;
        p.height = c.height;
        p.bitsPerPixel = c.bits;
        const std::size_t rowBytes = (static_cast<std::size_t>(c.width) * c.bits + 7) / 8;
        for (int y = 0; y < c.height; ++y) {
            // Each row is filled with its own number from 1, so the stored row order can be told
            // from single bytes.
            p.rows.insert(p.rows.end(), rowBytes, static_cast<std::uint8_t>(y + 1));
        }
        if (c.bits <= 8) {
            p.palette = {0x112233};
        }
        const auto b = EncodeBitmap(p);
        const std::size_t offset = 54 + c.tableBytes;
        ASSERT_EQ(b.size(), offset + c.stride * c.height);
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        EXPECT_EQ(Le32(b, 2), b.size());
        EXPECT_EQ(Le32(b, 6), 0u);
        EXPECT_EQ(Le32(b, 10), offset);
        EXPECT_EQ(Le32(b, 14), 40u);
        EXPECT_EQ(Le32(b, 18), static_cast<std::uint32_t>(c.width));
        EXPECT_EQ(Le32(b, 22), static_cast<std::uint32_t>(c.height));
        EXPECT_EQ(b[26] | b[27] << 8, 1);
        EXPECT_EQ(b[28] | b[29] << 8, c.bits);
        for (std::size_t at = 30; at < 54; at += 4) {
            EXPECT_EQ(Le32(b, at), 0u) << at;
        }
        if (c.tableBytes > 0) {
            EXPECT_EQ(b[54], 0x33);  // blue first
            EXPECT_EQ(b[56], 0x11);
        }
        // Bottom-up: the last picture row comes first, its padding is zero.
        EXPECT_EQ(b[offset], c.height);
        EXPECT_EQ(b[offset + rowBytes - 1], c.height);
        for (std::size_t k = rowBytes; k < c.stride; ++k) {
            EXPECT_EQ(b[offset + k], 0) << k;
        }
        EXPECT_EQ(b[offset + c.stride * (c.height - 1)], 1);
    }
}

TEST(WaveformBitmap, InconsistentPictureWritesNothing) {
    TempDir dir;
    BitmapPicture p;
    p.width = 4;
    p.height = 4;
    p.bitsPerPixel = 24;
    // 4 x 4 pixels at 24 bits need 48 bytes, and 32 at 16 bits, so 5 bytes fit neither attempt.
    p.rows.resize(5);
    EXPECT_FALSE(WriteBitmapFile(dir.path() / "a.bmp", p));
    p.bitsPerPixel = 16;
    EXPECT_FALSE(WriteBitmapFile(dir.path() / "a.bmp", p));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "a.bmp"));
    p.bitsPerPixel = 32;
    p.rows.assign(64, 0xAB);
    ASSERT_TRUE(WriteBitmapFile(dir.path() / "a.bmp", p));
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "a.bmp"), 54u + 64u);
}

}  // namespace

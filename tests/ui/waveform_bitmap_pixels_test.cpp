// The bitmap export's pixel conversion: a known pixel of the captured picture,
// read back from the file bytes at each depth.
#include <gtest/gtest.h>

#include <QImage>
#include <array>

#include "drive/waveform/bitmap_export.h"
#include "ui/waveform/bitmap_picture.h"

namespace {

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Blue, green, red of pixel (x, y) as the file stores it: rows bottom-up, the
// colour itself at 24 and 32 bits, an index into the colour table below.
std::array<int, 3> FileBgr(const std::vector<std::uint8_t>& b, int x, int y) {
    const int width = static_cast<int>(Le32(b, 18));
    const int height = static_cast<int>(Le32(b, 22));
    const int bits = b[28];
    const std::size_t offset = Le32(b, 10);
    const std::size_t row = offset + BitmapRowStride(width, bits) * (height - 1 - y);
    if (bits >= 24) {
        const std::size_t at = row + static_cast<std::size_t>(x) * (bits / 8);
        if (bits == 32) {
            EXPECT_EQ(b[at + 3], 0) << "the fourth byte is unused";
        }
        return {b[at], b[at + 1], b[at + 2]};
    }
    const std::size_t bit = static_cast<std::size_t>(x) * bits;
    const int byte = b[row + bit / 8];
    const int shift = 8 - bits - static_cast<int>(bit % 8);
    const int index = (byte >> shift) & ((1 << bits) - 1);
    const std::size_t entry = 54 + 4 * static_cast<std::size_t>(index);
    return {b[entry], b[entry + 1], b[entry + 2]};
}

TEST(WaveformBitmapPixels, OneKnownPixelPerDepthAsBlueGreenRedInTheBottomUpRow) {
    struct Case {
        int bits;
        QRgb colour;  // one the depth holds exactly
    };
    const Case cases[] = {
        {32, qRgb(10, 200, 30)}, {24, qRgb(10, 200, 30)},  {8, qRgb(10, 200, 30)},
        {4, qRgb(255, 255, 0)},  {1, qRgb(255, 255, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        // A black picture, 5 x 3, with the known pixel at (3, 0) in its top row
        // and (1, 2) a second marker in its bottom row.
        QImage image(5, 3, QImage::Format_RGB32);
        image.fill(qRgb(0, 0, 0));
        image.setPixel(3, 0, c.colour);
        image.setPixel(1, 2, c.colour);
        const std::vector<std::uint8_t> file = EncodeBitmap(PictureAtDepth(image, c.bits));
        ASSERT_FALSE(file.empty());
        ASSERT_EQ(file[28], c.bits);
        const std::array<int, 3> expected = {qBlue(c.colour), qGreen(c.colour), qRed(c.colour)};
        EXPECT_EQ(FileBgr(file, 3, 0), expected);
        EXPECT_EQ(FileBgr(file, 1, 2), expected);
        const std::array<int, 3> black = {0, 0, 0};
        EXPECT_EQ(FileBgr(file, 2, 0), black);
        EXPECT_EQ(FileBgr(file, 3, 2), black);
        EXPECT_EQ(FileBgr(file, 4, 1), black);
    }
}

}  // namespace

/*
 * Converts a captured image to a depth of 32, 24, 8, 4 or 1 bits and packs its rows, top row first
 * and without padding, into p.rows. Qt does the colour conversion; the loop then rearranges or
 * copies bytes according to the depth. At 8 bits and below the colour table goes along as the
 * palette.
 */
#include "ui/waveform/bitmap_picture.h"

namespace {

// The 16 colours of a 4-bit picture.
const QList<QRgb>& SixteenColors() {
    static const QList<QRgb> table = {
        qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
        qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
        qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
        qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
    return table;
}

}  // namespace

BitmapPicture PictureAtDepth(const QImage& source, int bits) {
    BitmapPicture p;
    p.width = source.width();
    p.height = source.height();
    p.bitsPerPixel = bits;
    QImage img;
    switch (bits) {
        case 32:
            img = source.convertToFormat(QImage::Format_RGB32);
            break;
        case 24:
            img = source.convertToFormat(QImage::Format_BGR888);
            break;
        case 8:
            img = source.convertToFormat(QImage::Format_Indexed8);
            break;
        case 4:
            img = source.convertToFormat(QImage::Format_Indexed8, SixteenColors());
            break;
        default:
            img = source.convertToFormat(QImage::Format_Mono);
            break;
    }
    if (bits <= 8) {
        for (QRgb c : img.colorTable()) {
            p.palette.push_back(c & 0xFFFFFFu);
        }
    }
    // Rounded up to whole bytes: 5 pixels at 4 bits are 20 bits, so (20 + 7) / 8 = 3 bytes. The
    // default case above yields one bit per pixel, so bits must be 1 there.
    const std::size_t rowBytes = (static_cast<std::size_t>(p.width) * bits + 7) / 8;
    p.rows.reserve(rowBytes * static_cast<std::size_t>(p.height));
    for (int y = 0; y < p.height; ++y) {
        const uchar* line = img.constScanLine(y);
        if (bits == 4) {
            for (std::size_t x = 0; x < rowBytes; ++x) {
                // Two pixels share a byte, the left one in the high half: indexes 9 and 3 give
                // 0x93. With an odd width the last low half is 0.
                const std::size_t left = 2 * x;
                const int hi = line[left] & 0x0F;
                const int lo =
                    left + 1 < static_cast<std::size_t>(p.width) ? line[left + 1] & 0x0F : 0;
                p.rows.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
            }
        } else if (bits == 32) {
            for (int x = 0; x < p.width; ++x) {
                // Blue, green, red and a zero byte, as the screen's pixels are read.
                p.rows.insert(p.rows.end(), {line[4 * x], line[4 * x + 1], line[4 * x + 2], 0});
            }
        } else {
            // Copying rowBytes leaves out the padding with which QImage fills its scan lines to
            // four bytes.
            p.rows.insert(p.rows.end(), line, line + rowBytes);
        }
    }
    return p;
}

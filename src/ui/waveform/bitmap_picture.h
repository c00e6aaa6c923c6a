#pragma once
// The graph's captured picture in the pixel layout of a bitmap file of the
// given depth: blue, green, red (and a zero byte at 32 bits), or palette
// indexes with their colour table at 8, 4 and 1 bits.

#include <QImage>

#include "drive/waveform/bitmap_export.h"

BitmapPicture PictureAtDepth(const QImage& source, int bits);

#pragma once

#include "support/bytes.h"
#include "wyx/misc/bitmap/bitmap.h"
#include "wyx/misc/math/rgba.h"

#include <functional>
#include <vector>

namespace KVTEST
{

using Colors = std::vector<KVMISC::CRGBA>;

/// An RGBA picture whose pixel (x, y) is `colorAt(x, y)`.
KVMISC::CBitmap paintPicture(uint32 width, uint32 height, const std::function<KVMISC::CRGBA(uint32, uint32)> &colorAt);
KVMISC::CBitmap plainPicture(uint32 width, uint32 height, KVMISC::CRGBA color);

/// Every channel of every pixel is random; the same seed gives the same picture.
KVMISC::CBitmap noisePicture(uint32 width, uint32 height, uint32 seed = 1);

Colors colorsOf(const KVMISC::CBitmap &picture, uint32 level = 0);

/// The largest difference in any channel; 256 when the counts differ.
int largestDifference(const Colors &left, const Colors &right);

/// How many pixels differ by more than `tolerance` in red, green or blue. Alpha, which nothing sees, is left out.
int countDifferentPixels(const KVMISC::CBitmap &left, const KVMISC::CBitmap &right, int tolerance);

Bytes tgaFileOf(const KVMISC::CBitmap &picture, uint32 depth = 0);

/// Grey loads as luminance. Throws when the bytes hold no picture.
KVMISC::CBitmap loadPicture(const Bytes &file);

/// The 128 bytes that start a DDS file, spelled out.
CBytes ddsHeader(const char *fourCC, uint32 width, uint32 height, uint32 levels, uint32 linearSize = 0);

} // namespace KVTEST

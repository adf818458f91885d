#pragma once

#include "wyx/misc/bitmap/bitmap.h"

#include <string>
#include <vector>

/// A rectangle of the atlas in texture coordinates.
struct CUVRect
{
    float Left = 0;
    float Top = 0;
    float Right = 0;
    float Bottom = 0;
};

struct CAtlasPicture
{
    /// Without its directory.
    std::string Name;
    /// RGBA.
    KVMISC::CBitmap Pixels;
    CUVRect Rect;
};

/// Sorts the pictures, largest first, gives each its rectangle and returns the atlas.
/// Throws Exception when they need more than 32768 x 16384 pixels.
KVMISC::CBitmap packAtlas(std::vector<CAtlasPicture> &pictures);

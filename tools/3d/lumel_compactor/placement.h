#pragma once

#include "wyx/misc/bitmap/bitmap.h"

#include <optional>
#include <vector>

// The pictures are RGBA, and a pixel is in use unless its alpha is 0.

struct CPlace
{
    uint32 X = 0;
    uint32 Y = 0;

    bool operator==(const CPlace &) const = default;
};

/// One bit for each pixel in use.
class CUsageMask
{
public:
    explicit CUsageMask(const KVMISC::CBitmap &picture);

    /// The first place, row by row, at which no pixel of `source` meets one of `dest` or falls outside it; none in a
    /// `dest` of no pixels.
    friend std::optional<CPlace> findFreePlace(const CUsageMask &source, const CUsageMask &dest);

private:
    /// The 64 pixels of a row from `x` on.
    uint64 getBits(uint32 x, uint32 y) const;
    bool collidesInRow(const CUsageMask &source, uint32 row, CPlace place) const;

    uint32 _Width;
    uint32 _Height;
    /// With one to spare, so that reading across the end of a row needs no test.
    uint32 _WordsPerRow;
    std::vector<uint64> _Words;
    uint32 _UsedWidth = 0;
    uint32 _UsedHeight = 0;
    uint32 _UsedCount = 0;
};

/// Copies the pixels that `source` uses. False, with some of them copied, when one meets a pixel in use or the edge.
bool putLightmapIn(const KVMISC::CBitmap &source, KVMISC::CBitmap &dest, CPlace place);

#pragma once

#include "wyx/misc/bitmap/bitmap.h"
#include "wyx/misc/bitmap/bitmap_errors.h"
#include "wyx/misc/math/rgba.h"

#include <new>

namespace KVMISC
{

static_assert(sizeof(CRGBA) == 4 && alignof(CRGBA) == 1, "levels are byte arrays seen as colours");

constexpr uint32 bytesPerPixel(CBitmap::TPixelFormat format)
{
    return CBitmap::bitsPerPixel(format) / 8;
}

/// Zero-filled. Throws EAllocationFailure.
inline CBitmap::TLevel allocateLevel(uint64 bytes)
{
    try
    {
        return CBitmap::TLevel(bytes);
    }
    catch (const std::bad_alloc &)
    {
        throw EAllocationFailure();
    }
}

inline CRGBA *asColors(CBitmap::TLevel &level)
{
    return reinterpret_cast<CRGBA *>(level.data());
}

inline const CRGBA *asColors(const CBitmap::TLevel &level)
{
    return reinterpret_cast<const CRGBA *>(level.data());
}

/// Halves a picture. Each channel is (sum of four + `rounding`) >> 2; a side of 1 stays 1 and counts its pixel twice.
void averageQuads(const CRGBA *source, uint32 width, uint32 height, CRGBA *dest, uint32 rounding);

/// The pixel of a DXTC level; the position lies inside it.
CRGBA decodeDxtcTexel(CBitmap::TPixelFormat format, const CBitmap::TLevel &level, uint32 width, uint32 x, uint32 y);

} // namespace KVMISC

#pragma once

#include "wyx/misc/types.h"

#include <span>
#include <vector>

namespace KVMISC
{
class CBitmap;
class CRGBA;
class IStream;
struct CDdsHeader;
} // namespace KVMISC

/// Compresses pictures into DDS files, with libsquish's best and slowest fit.
class CDxtcEncoder
{
public:
    enum TAlgorithm : uint32
    {
        DXT1 = 1,       ///< Opaque: the alpha of the picture plays no part.
        DXT1Alpha = 11, ///< Pixels of alpha below 128 become transparent black; the header has a bit count of 1.
        DXT3 = 3,
        DXT5 = 5
    };

    /// `picture` is RGBA. It gets mip maps only if its sides are powers of two, and keeps any that it has.
    static void writeDds(KVMISC::CBitmap picture, bool buildMipMaps, TAlgorithm algorithm, KVMISC::IStream &stream);

    /// `header` becomes that of a file with this level alone.
    static void encodeLevel(std::span<const KVMISC::CRGBA> pixels, uint32 width, uint32 height,
                            std::vector<uint8> &blocks, KVMISC::CDdsHeader &header, TAlgorithm algorithm);
};

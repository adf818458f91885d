#pragma once

#include "wyx/misc/bitmap/bitmap_errors.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <array>

// What the readers of all the picture formats need of their stream.
namespace KVMISC
{

/// Throws EInvalidDataStream unless the byte count of the picture in RGBA fits 32 bits.
inline void checkPixelCount(const IStream &stream, uint32 width, uint32 height)
{
    constexpr uint64 limit = uint64(1) << 30;
    stream.checkData(uint64(width) * height < limit && std::max(width, height) < limit, "the picture is too large");
}

inline void rewindStream(IStream &stream)
{
    if (!stream.seek(0, IStream::Begin))
        throw ESeekFailed();
}

/// Reads the bytes, so that a file that ends among them gives the stream's own error.
inline void skipBytes(IStream &stream, uint32 count)
{
    std::array<uint8, 256> dropped;
    while (count > 0)
    {
        const uint32 chunk = std::min<uint32>(count, dropped.size());
        stream.serialBuffer(dropped.data(), chunk);
        count -= chunk;
    }
}

} // namespace KVMISC

#pragma once

#include "wyx/misc/bitmap/bitmap.h"
#include "wyx/misc/stream/stream.h"
#include "wyx/misc/types.h"

#include <array>

namespace KVMISC
{

/// What follows the magic value of a DDS file.
struct CDdsHeader
{
    static constexpr uint32 Magic = fourLetters("DDS ");
    static constexpr uint32 StandardSize = 124;

    /// Caps, height, width and pixel format are present.
    static constexpr uint32 BasicFlags = 0x1007;
    static constexpr uint32 MipMapCountFlag = 0x20000;
    static constexpr uint32 LinearSizeFlag = 0x80000;

    static constexpr uint32 TextureCap = 0x1000;
    static constexpr uint32 MipMapCap = 0x400000;

    uint32 Size = StandardSize;
    uint32 Flags = BasicFlags | LinearSizeFlag;
    uint32 Height = 0;
    uint32 Width = 0;
    uint32 LinearSize = 0; ///< Bytes of level 0.
    uint32 Depth = 0;
    uint32 MipMapCount = 0;
    std::array<uint32, 11> Reserved{};
    uint32 PixelFormatSize = 32;
    uint32 PixelFormatFlags = 4; ///< `FourCC` gives the format.
    uint32 FourCC = 0;
    uint32 BitCount = 0;
    std::array<uint32, 4> ChannelMasks{};
    uint32 Caps = TextureCap;
    std::array<uint32, 4> FurtherCaps{};

    /// `DonTKnow` unless it is one of the DXTC formats.
    CBitmap::TPixelFormat getPixelFormat() const;

    /// Moves the standard 124 bytes, whatever `Size` says.
    void serial(IStream &stream);

    /// Reads as many bytes as `Size` says, and keeps the fields up to `BitCount`. Throws EDDSBadHeader for fewer.
    void readAnySize(IStream &stream);

private:
    void serialUpToBitCount(IStream &stream);
};

} // namespace KVMISC

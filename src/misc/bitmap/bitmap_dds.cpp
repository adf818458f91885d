#include "level.h"
#include "reading.h"
#include "wyx/misc/bitmap/bitmap.h"
#include "wyx/misc/bitmap/dds_header.h"
#include "wyx/misc/bitmap/dxtc_block.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/common.h"

#include <algorithm>
#include <utility>

namespace KVMISC
{

namespace
{

constexpr uint32 SizeUpToBitCount = 88;

/// The levels of a file that are still to come.
struct CLevelChain
{
    CBitmap::TPixelFormat Format;
    uint32 Width;
    uint32 Height;
    uint32 Count;

    uint64 topLevelBytes() const { return dxtcLevelBytes(Format, Width, Height); }
};

/// A picture whose smaller side is above one block keeps at least that block; a smaller one loses the levels asked
/// for, as long as one remains. The sides halve as the levels were made, rounding up, so that a side of 1 stays 1 and
/// the first level kept is the one whose sides these are.
void skipLargestLevels(IStream &stream, CLevelChain &chain, uint32 wanted)
{
    const uint32 exponent = getPowerOf2(std::min(chain.Width, chain.Height));
    const uint32 skipped = std::min({wanted, exponent > 2 ? exponent - 2 : wanted, chain.Count - 1});

    uint64 bytes = 0;
    for (uint32 level = 0; level < skipped; ++level)
    {
        bytes += chain.topLevelBytes();
        chain = {chain.Format, halfSide(chain.Width), halfSide(chain.Height), chain.Count - 1};
    }
    if (bytes > 0 && !stream.seek(sint64(bytes), IStream::Current))
        throw ESeekFailed();
}

std::array<CBitmap::TLevel, MAX_MIPMAP> readLevels(IStream &stream, CLevelChain chain)
{
    std::array<CBitmap::TLevel, MAX_MIPMAP> levels;
    for (CBitmap::TLevel &level : std::span(levels).first(chain.Count))
    {
        stream.checkStreamSize(chain.topLevelBytes());
        level = allocateLevel(chain.topLevelBytes());
        stream.serialArray(level.data(), level.size());
        chain.Width = halfSide(chain.Width);
        chain.Height = halfSide(chain.Height);
    }
    return levels;
}

} // namespace

CBitmap::TPixelFormat CDdsHeader::getPixelFormat() const
{
    switch (FourCC)
    {
    case fourLetters("DXT1"):
        return BitCount == 0 ? CBitmap::DXTC1 : CBitmap::DXTC1Alpha;
    case fourLetters("DXT3"):
        return CBitmap::DXTC3;
    case fourLetters("DXT5"):
        return CBitmap::DXTC5;
    default:
        return CBitmap::DonTKnow;
    }
}

void CDdsHeader::serialUpToBitCount(IStream &stream)
{
    stream.serial(Flags, Height, Width, LinearSize, Depth, MipMapCount, Reserved);
    stream.serial(PixelFormatSize, PixelFormatFlags, FourCC, BitCount);
}

void CDdsHeader::serial(IStream &stream)
{
    stream.serial(Size);
    serialUpToBitCount(stream);
    stream.serial(ChannelMasks, Caps, FurtherCaps);
}

void CDdsHeader::readAnySize(IStream &stream)
{
    stream.serial(Size);
    if (Size < SizeUpToBitCount)
        throw EDDSBadHeader();
    stream.checkStreamSize(Size);
    serialUpToBitCount(stream);
    skipBytes(stream, Size - SizeUpToBitCount);

    if (!(Flags & LinearSizeFlag))
        kvwarning("A DDS doesn't have the flag DDSD_LINEARSIZE");
}

uint8 CBitmap::readDDS(IStream &stream, uint32 skipLevels)
{
    CDdsHeader header;
    header.readAnySize(stream);

    CLevelChain chain{header.getPixelFormat(), header.Width, header.Height, std::max(header.MipMapCount & 0xFF, 1U)};
    if (chain.Format == DonTKnow || chain.Count > MAX_MIPMAP)
        throw EDDSBadHeader();
    checkPixelCount(stream, chain.Width, chain.Height);

    skipLargestLevels(stream, chain, skipLevels);
    _Data = readLevels(stream, chain);
    _MipMapCount = uint8(chain.Count);
    _Width = chain.Width;
    _Height = chain.Height;
    PixelFormat = chain.Format;
    return PixelFormat == DXTC1 ? 24 : 32;
}

} // namespace KVMISC

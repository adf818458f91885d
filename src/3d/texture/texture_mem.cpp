#include "wyx/3d/texture/texture_mem.h"

#include "wyx/misc/bitmap/dxtc_block.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/mem_stream.h"

#include <algorithm>

using namespace KVMISC;

namespace KV3D
{

CTextureMem::CTextureMem(const uint8 *data, uint32 length, bool deleteData, bool isFile, uint32 width, uint32 height,
                         TPixelFormat format)
    : _Block(data), _OwnedBlock(deleteData ? data : nullptr), _Length(length), _IsFile(isFile), _ImageFormat(format),
      _ImageWidth(width), _ImageHeight(height)
{
    touch();
}

ITexture *CTextureMem::getWhitePixelTexture()
{
    static const CCountedPtr<ITexture> white = []
    {
        static constexpr uint8 Pixel[] = {255, 255, 255, 255};
        auto *texture = new CTextureMem(Pixel, sizeof(Pixel), false, false, 1, 1);
        texture->setShareName("#WhitePix1x1");
        return texture;
    }();
    return white;
}

std::string CTextureMem::getShareName() const
{
    kvassert(!_ShareName.empty());
    return _ShareName;
}

namespace
{

/// A compressed picture may also come as whole blocks of 4 x 4 texels, which is what a side that is not a multiple of
/// 4 needs.
bool holdsPicture(uint64 length, uint32 width, uint32 height, CBitmap::TPixelFormat format)
{
    // No block of a 32-bit length holds more texels than this, even at 4 bits each; the byte counts of larger sizes
    // would wrap and could come out equal to the length.
    constexpr uint64 MaxTexels = uint64{1} << 33;
    if (uint64{width} * height > MaxTexels)
        return false;
    if (length == uint64{width} * height * CBitmap::bitsPerPixel(format) / 8)
        return true;
    return CBitmap::isCompressed(format) && width != 0 && height != 0 &&
           length == dxtcLevelBytes(format, width, height);
}

} // namespace

void CTextureMem::doGenerate(bool /*async*/)
{
    if (!_Block || (!_IsFile && !holdsPicture(_Length, _ImageWidth, _ImageHeight, _ImageFormat)))
    {
        makePlaceholder();
    }
    else if (_IsFile)
    {
        CMemStream stream(std::span(_Block, _Length));
        load(stream);
    }
    else
    {
        resize(_ImageWidth, _ImageHeight, _ImageFormat);
        std::copy_n(_Block, _Length, getPixels().data());
        buildMipMaps();
    }
}

void CTextureMem::serial(IStream &stream)
{
    throw EStream(stream, "A memory texture cannot be serialised");
}

} // namespace KV3D

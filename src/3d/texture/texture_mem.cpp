#include "wyx/3d/texture/texture_mem.h"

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

void CTextureMem::doGenerate(bool /*async*/)
{
    const uint64 rawLength = uint64{_ImageWidth} * _ImageHeight * bitsPerPixel(_ImageFormat) / 8;
    if (!_Block || (!_IsFile && _Length != rawLength))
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

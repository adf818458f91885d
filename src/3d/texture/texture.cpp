#include "wyx/3d/texture/texture.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/stream.h"

#include <limits>

namespace KV3D
{

ITexture &ITexture::operator=(const ITexture &other)
{
    _UploadFormat = other._UploadFormat;
    _Releasable = other._Releasable;
    _WrapS = other._WrapS;
    _WrapT = other._WrapT;
    _MinFilter = other._MinFilter;
    _MagFilter = other._MagFilter;
    _RenderTarget = other._RenderTarget;
    _FilterOrWrapTouched = other._FilterOrWrapTouched;
    // Stored with the settings, and a copy of a file texture shares the original's upload: both must read the picture
    // alike.
    _LoadGreyAsAlpha = other._LoadGreyAsAlpha;
    touch();
    return *this;
}

ITexture::~ITexture()
{
    releaseDriverSetup();
}

void ITexture::setUploadFormat(UploadFormat format)
{
    if (format == _UploadFormat)
        return;
    _UploadFormat = format;
    touch();
}

void ITexture::setFilterMode(MagFilter magFilter, MinFilter minFilter)
{
    const bool hadMipMaps = mipMapOn();
    changeSampling(_MagFilter, magFilter);
    changeSampling(_MinFilter, minFilter);
    if (mipMapOn() != hadMipMaps)
        touch();
}

void ITexture::setRenderTarget(bool on)
{
    _RenderTarget = on;
    touch();
}

void ITexture::generate(bool async)
{
    if (_Generated)
        return;
    doGenerate(async);
    _Generated = true;
}

void ITexture::release()
{
    reset();
    _Generated = false;
}

void ITexture::releaseIfReleasable()
{
    if (_Releasable)
        release();
}

void ITexture::touch()
{
    _TouchedRects.clear();
    _Touched = true;
    _Generated = false;
}

void ITexture::touchRect(const KVMISC::CIntRect &rect)
{
    kvassert(!supportSharing());
    kvassert(!isTextureCube());
    if (!isAllInvalidated())
        _TouchedRects.push_back(rect);
    _Touched = true;
    _Generated = false;
}

void ITexture::clearTouched()
{
    _TouchedRects.clear();
    _Touched = false;
}

uint64 ITexture::getUnfoldedSize() const
{
    if (_UnfoldedSize != 0)
        return _UnfoldedSize;
    return 1 + (supportSharing() ? getShareName().size() : 0);
}

void ITexture::claimUnfoldedSize(KVMISC::IStream &stream, std::span<const KVMISC::CCountedPtr<ITexture>> members)
{
    // Each member counts as a texture of its own, which it would be if the file had not shared it: every walk
    // through the composite, to name, generate or release it, visits it once for each time it is named. A number
    // rather than the size of the class, so that the same file is refused by every build.
    // The sum stops at the largest number, which no stream grants, rather than wrap to a small one.
    constexpr uint64 TextureSize = 512;
    constexpr uint64 Largest = std::numeric_limits<uint64>::max();
    const auto add = [](uint64 total, uint64 more) { return total > Largest - more ? Largest : total + more; };
    uint64 size = TextureSize;
    for (const ITexture *member : members)
        if (member)
            size = add(size, add(TextureSize, member->getUnfoldedSize()));
    stream.claimUnstoredBytes(size);
    _UnfoldedSize = size;
}

void ITexture::serial(KVMISC::IStream &stream)
{
    const uint32 version = stream.serialClassVersion(1);
    stream.serial(_UploadFormat, _WrapS, _WrapT, _MinFilter, _MagFilter);
    if (version >= 1)
        stream.serial(_LoadGreyAsAlpha);
}

} // namespace KV3D

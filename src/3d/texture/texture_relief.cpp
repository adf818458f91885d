/*
 * Base for textures computed from another texture that serves as height map. Generating brings the
 * source up to date, converts it, passes it to buildFromHeights and then lets it be released
 * again. Sharing is possible only if the source can be shared, because the share name is built
 * from the source's own.
 */
#include "wyx/3d/texture/texture_relief.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/stream.h"

namespace KV3D
{

void CTextureRelief::setHeightMap(ITexture *heightMap)
{
    if (heightMap == _HeightMap.get())
        return;
    _HeightMap = heightMap;
    touch();
}

bool CTextureRelief::supportSharing() const
{
    return !_SharingForbidden && _HeightMap && _HeightMap->supportSharing();
}

std::string CTextureRelief::buildShareName(const char *prefix) const
{
    kvassert(supportSharing());
    return prefix + (_HeightMap ? _HeightMap->getShareName() : std::string());
}

void CTextureRelief::release()
{
    ITexture::release();
    if (_HeightMap)
        _HeightMap->releaseIfReleasable();
}

void CTextureRelief::doGenerate(bool /*async*/)
{
    if (_HeightMap)
        _HeightMap->generate();
    // buildFromHeights can count on RGBA pixels, as a source that is absent or cannot be converted
    // ends in the placeholder.
    if (!_HeightMap || !_HeightMap->convertToType(RGBA))
        return makePlaceholder();
    buildFromHeights(*_HeightMap);
    _HeightMap->releaseIfReleasable();
}

void CTextureRelief::serialSource(KVMISC::IStream &stream)
{
    ITexture::serial(stream);
    stream.serialPolymorphicPtr(_HeightMap);
    if (stream.isReading())
    {
        claimUnfoldedSize(stream, std::span(&_HeightMap, 1));
        touch();
    }
}

} // namespace KV3D

/*
 * Mixes two textures of equal size into one, by a factor from 0 to 256. The setters and a read
 * from a stream store the inputs and touch the texture; the pixels are made in doGenerate, which
 * generates both sources first and makes a placeholder when it cannot blend them. It leaves the
 * sources generated, and release lets them go.
 */
#include "wyx/3d/texture/texture_blend.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/stream.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>

using namespace KVMISC;

namespace KV3D
{

bool CTextureBlend::setBlendFactor(uint16 factor)
{
    kvassert(factor <= 256);
    // Holds the range even where kvassert does not stop the program: 300 becomes 256, and a second
    // 300 then counts as no change.
    factor = std::min<uint16>(factor, 256);
    if (factor == _BlendFactor)
        return false;
    _BlendFactor = factor;
    touch();
    return true;
}

void CTextureBlend::setBlendTexture(uint32 index, ITexture *texture)
{
    kvassert(index < 2);
    if (index >= 2 || texture == _Textures[index].get())
        return;
    _Textures[index] = texture;
    touch();
}

bool CTextureBlend::supportSharing() const
{
    return std::ranges::all_of(_Textures, [](const ITexture *texture) { return texture && texture->supportSharing(); });
}

std::string CTextureBlend::getShareName() const
{
    kvassert(supportSharing());
    if (!supportSharing())
        return {};
    // The factor and the order of the sources are part of the name, since either can change the
    // pixels.
    return formatText("BlendTex0:%s:BlendTex1:%s:blendFactor:%d", _Textures[0]->getShareName().c_str(),
                      _Textures[1]->getShareName().c_str(), _BlendFactor);
}

void CTextureBlend::release()
{
    for (ITexture *texture : _Textures)
        if (texture)
            texture->releaseIfReleasable();
    ITexture::release();
}

void CTextureBlend::doGenerate(bool /*async*/)
{
    if (!_Textures[0] || !_Textures[1])
        return makePlaceholder();
    ITexture &first = *_Textures[0];
    ITexture &second = *_Textures[1];
    first.generate();
    second.generate();

    // The sizes are compared only after both generate calls; two empty sources would match each
    // other, hence the test for 0.
    if (first.getSize() != 0 && first.getWidth() == second.getWidth() && first.getHeight() == second.getHeight())
        return blend(first, second, _BlendFactor, true);
    kvwarning("CTextureBlend: the two textures are empty or differ in size");
    makePlaceholder();
}

void CTextureBlend::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    ITexture::serial(stream);
    for (CCountedPtr<ITexture> &texture : _Textures)
        stream.serialPolymorphicPtr(texture);
    stream.serial(_ExtraFlag, _BlendFactor);
    // A stream bypasses setBlendFactor, so its bound is checked again here.
    stream.checkData(_BlendFactor <= 256, "blend factor above 256");
    if (stream.isReading())
    {
        claimUnfoldedSize(stream, _Textures);
        touch();
    }
}

} // namespace KV3D

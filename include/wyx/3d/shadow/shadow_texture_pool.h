#pragma once

#include "wyx/3d/texture/texture.h"
#include "wyx/3d/types.h"

#include <map>
#include <vector>

namespace KV3D
{

/// Makes the textures of the shadow system, and keeps those that shadow maps give back for the next to ask.
class CShadowTexturePool
{
public:
    /// A square render target; `textSize` is a power of two.
    ITexture *allocateTexture(uint32 textSize);
    /// Ignores null, and reports and ignores a texture that it did not make or that is free already.
    void releaseTexture(ITexture *texture);
    /// Destroys the free textures of another size, and most of the others when they are many.
    void trimFreeTextures(uint32 size);

    /// Textures that the pool does not keep.
    CCountedPtr<ITexture> createRenderTarget(uint32 width, uint32 height) const;
    /// One row whose alpha rises quickly at the near end of a shadow's volume and falls slowly at the far end.
    CCountedPtr<ITexture> createDepthFadeTexture() const;

private:
    using TTextureMap = std::map<ITexture *, CCountedPtr<ITexture>>;

    TTextureMap _ShadowTextureMap;
    /// The last released is the first reused.
    std::vector<TTextureMap::iterator> _FreeShadowTextures;
    CCountedPtr<CTextureUsageCategory> _TextureCategory{new CTextureUsageCategory("SHADOW MANAGER")};
};

} // namespace KV3D

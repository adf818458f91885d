/*
 * Creates the shadow textures and lends out square render targets for reuse. The map owns each
 * pooled texture through a counted pointer, while the free list holds iterators into that map, so
 * a texture on loan is in the map but not in the list. Whatever erases a map entry must therefore
 * also drop its iterator from the list. allocateTexture and releaseTexture move entries between
 * the two states, and trimFreeTextures destroys surplus ones.
 */
#include "wyx/3d/shadow/shadow_texture_pool.h"

#include "wyx/3d/texture/texture_mem.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/common.h"

#include <algorithm>
#include <memory>
#include <utility>

using KVMISC::isPowerOf2;

namespace KV3D
{

namespace
{

constexpr uint32 BytesPerTexel = 4;
constexpr size_t MaxFreeTextures = 20;
constexpr size_t FreeTexturesAfterTrim = 10;

CCountedPtr<ITexture> createTexture(std::unique_ptr<uint8[]> texels, uint32 width, uint32 height,
                                    CTextureUsageCategory *category)
{
    const CCountedPtr<ITexture> texture(
        new CTextureMem(texels.release(), width * height * BytesPerTexel, true, false, width, height));
    texture->setWrapS(ITexture::Clamp);
    texture->setWrapT(ITexture::Clamp);
    texture->setFilterMode(ITexture::Linear, ITexture::LinearNoMipMap);
    texture->generate();
    texture->setReleasable(false);
    texture->setUsageCategory(category);
    return texture;
}

uint8 smoothRamp(uint32 step, uint32 length)
{
    // Smoothstep, flat at both ends: step 16 of 32 gives x = 0.5 and the value 127. A step below
    // the length never quite reaches 255.
    const float x = static_cast<float>(step) / static_cast<float>(length);
    return static_cast<uint8>((3 * x * x - 2 * x * x * x) * 255);
}

} // namespace

CCountedPtr<ITexture> CShadowTexturePool::createRenderTarget(uint32 width, uint32 height) const
{
    // make_unique zeroes the array, so a new target starts out as transparent black.
    auto texels = std::make_unique<uint8[]>(size_t{width} * height * BytesPerTexel);
    const CCountedPtr<ITexture> texture = createTexture(std::move(texels), width, height, _TextureCategory);
    texture->setRenderTarget(true);
    return texture;
}

CCountedPtr<ITexture> CShadowTexturePool::createDepthFadeTexture() const
{
    constexpr uint32 width = 512;
    constexpr uint32 fadeIn = 32;
    constexpr uint32 fadeOut = 128;

    auto texels = std::make_unique<uint8[]>(width * BytesPerTexel);
    // Colour stays white throughout, and only alpha is ramped at the two ends. Texels 0 to 31 fade
    // in, 384 to 511 fade out, and those between stay opaque.
    std::fill_n(texels.get(), width * BytesPerTexel, 255);
    const auto alpha = [&](uint32 texel) -> uint8 & { return texels[texel * BytesPerTexel + 3]; };
    for (uint32 i = 0; i < fadeIn; ++i)
        alpha(i) = smoothRamp(i, fadeIn);
    for (uint32 i = 0; i < fadeOut; ++i)
        alpha(width - 1 - i) = smoothRamp(i, fadeOut);
    return createTexture(std::move(texels), width, 1, _TextureCategory);
}

ITexture *CShadowTexturePool::allocateTexture(uint32 textSize)
{
    kvassert(isPowerOf2(textSize));
    if (!_FreeShadowTextures.empty())
    {
        // The iterator leaves the list before its entry can be erased, so none is left dangling.
        // Only the last free texture is tried: if its size is wrong, it is destroyed and a new one
        // is made.
        const TTextureMap::iterator last = _FreeShadowTextures.back();
        _FreeShadowTextures.pop_back();
        if (last->first->getWidth() == textSize)
            return last->first;
        _ShadowTextureMap.erase(last);
    }

    const CCountedPtr<ITexture> texture = createRenderTarget(textSize, textSize);
    _ShadowTextureMap.emplace(texture.get(), texture);
    // The caller gets a plain pointer. The map entry keeps the texture alive, also while it is on
    // loan.
    return texture;
}

void CShadowTexturePool::releaseTexture(ITexture *texture)
{
    if (!texture)
        return;
    const auto entry = _ShadowTextureMap.find(texture);
    kvassertAs(entry != _ShadowTextureMap.end(), "it!=_ShadowTextureMap.end()");
    if (entry == _ShadowTextureMap.end())
        return;
    // Listed twice, it would be handed to two maps, and trimming would destroy it twice.
    const bool alreadyFree = std::ranges::find(_FreeShadowTextures, entry) != _FreeShadowTextures.end();
    kvassertAs(!alreadyFree, "the texture is not released already");
    if (!alreadyFree)
        _FreeShadowTextures.push_back(entry);
}

void CShadowTexturePool::trimFreeTextures(uint32 size)
{
    // Compacts the list in place: `kept` never passes the entry being read, so no unread iterator
    // is overwritten. Erasing one map entry leaves the iterators to the others valid.
    size_t kept = 0;
    for (const TTextureMap::iterator entry : _FreeShadowTextures)
    {
        if (entry->first->getWidth() == size)
            _FreeShadowTextures[kept++] = entry;
        else
            _ShadowTextureMap.erase(entry);
    }

    // The gap between the two limits avoids trimming a little on every call: 20 free textures all
    // stay, but 21 are cut to 10.
    if (kept > MaxFreeTextures)
        while (kept > FreeTexturesAfterTrim)
            _ShadowTextureMap.erase(_FreeShadowTextures[--kept]);
    // Cuts off the tail, whose iterators are stale or were moved forward.
    _FreeShadowTextures.resize(kept);
}

} // namespace KV3D

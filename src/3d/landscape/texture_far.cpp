// Sharing a far texture out among patches.

#include "wyx/3d/landscape/texture_far.h"

#include "wyx/3d/landscape/zone.h"
#include "wyx/misc/runtime/common.h"

#include <algorithm>

using namespace KVMISC;

namespace KV3D
{
namespace
{

CPatchIdent identOf(const CPatch &patch)
{
    return {patch.Zone->ZoneId, patch.PatchId};
}

} // namespace

CTextureFar::CTextureFar(const CFarTileBank &bank) : _Bank(bank)
{
    setUploadFormat(RGB565);
    setFilterMode(Linear, LinearNoMipMap);
    setWrapS(Clamp);
    setWrapT(Clamp);
    touch();

    // List 0 is the one getFreeListId gives to a square of the largest edge. Smaller spaces appear
    // only when recursSplitNext cuts one of these.
    for (uint32 x = 0; x < Side; x += KV_MAX_FAR_PATCH_EDGE)
        for (uint32 y = 0; y < Side; y += KV_MAX_FAR_PATCH_EDGE)
            _FreeSpaces[0].emplace_back(x, y);
}

// The longer side always becomes the width, and rebuildPatch turns the image to match. With four
// lumels a tile, 2 by 8 tiles take 32 by 8 texels at farIndex 1 and 16 by 4 at farIndex 2. A
// farIndex of 0 would wrap the shift count.
CTextureFar::CSize CTextureFar::getImageSize(const CPatch &patch, uint32 farIndex)
{
    const auto [shorter, longer] = std::minmax(patch.OrderS, patch.OrderT);
    return {longer * KV_LUMEL_BY_TILE >> (farIndex - 1), shorter * KV_LUMEL_BY_TILE >> (farIndex - 1)};
}

uint32 CTextureFar::countTexels(const CPatch &patch, uint32 farIndex)
{
    const CSize size = getImageSize(patch, farIndex);
    return size.Width * size.Height;
}

// Needs powers of two, with Height <= Width <= KV_MAX_FAR_PATCH_EDGE; otherwise the unsigned
// differences wrap and the asserts fire. A 32 by 8 image has the aspect index 5 - 3 = 2.
uint32 CTextureFar::getFreeListId(CSize size)
{
    const uint32 sizeIndex = getPowerOf2(KV_MAX_FAR_PATCH_EDGE) - getPowerOf2(size.Width);
    const uint32 aspectRatioIndex = getPowerOf2(size.Width) - getPowerOf2(size.Height);
    kvassert(sizeIndex < KV_NUM_FAR_PATCH_EDGE_LEVEL);
    kvassert(aspectRatioIndex < KV_NUM_FAR_RECTANGLE_RATIO);
    return aspectRatioIndex + KV_NUM_FAR_RECTANGLE_RATIO * sizeIndex;
}

// The short side grows to a square, and then the square doubles.
bool CTextureFar::getUpperSize(CSize &size)
{
    // From 8 by 2, repeated calls give 8 by 4, 8 by 8, then 16 by 16, until the height reaches the
    // largest edge.
    if (size.Height >= KV_MAX_FAR_PATCH_EDGE)
        return false;
    size.Height *= 2;
    size.Width = std::max(size.Width, size.Height);
    return true;
}

// Takes nothing, but tells what allocatePatch would have to do: 0 means a space of the exact size
// is free, a positive value is the area of the larger space to cut, and -1 means that nothing
// fits.
sint32 CTextureFar::tryAllocatePatch(const CPatch *patch, uint32 farIndex) const
{
    CSize size = getImageSize(*patch, farIndex);
    if (!_FreeSpaces.at(getFreeListId(size)).empty())
        return 0;
    while (getUpperSize(size))
        if (!_FreeSpaces[getFreeListId(size)].empty())
            return static_cast<sint32>(size.Width * size.Height);
    return -1;
}

CTextureFar::CFarTexelPos CTextureFar::takeFreeSpace(CSize size)
{
    // This is a reference, so the pieces that recursSplitNext pushes are seen below. The two
    // methods call each other up through the sizes, which succeeds as long as tryAllocatePatch
    // would not return -1.
    std::deque<CFarTexelPos> &freeList = _FreeSpaces.at(getFreeListId(size));
    if (freeList.empty())
        recursSplitNext(size);
    kvassertAs(!freeList.empty(), "!_FreeSpaces[freeListId].empty()");
    if (freeList.empty())
        return {};
    const CFarTexelPos position = freeList.front();
    freeList.pop_front();
    return position;
}

void CTextureFar::recursSplitNext(CSize size)
{
    CSize father = size;
    const bool hasFather = getUpperSize(father);
    kvassertAs(hasFather, "getUpperSize(wup, hup)");
    if (!hasFather)
        return;

    // An 8 by 8 father at (16, 0) gives 8 by 4 pieces at (16, 0) and (16, 4); a father with both
    // sides doubled gives four pieces.
    const auto [left, top] = takeFreeSpace(father);
    for (uint32 y = 0; y < father.Height; y += size.Height)
        for (uint32 x = 0; x < father.Width; x += size.Width)
            _FreeSpaces[getFreeListId(size)].emplace_back(left + x, top + y);
}

CFarMapping CTextureFar::allocatePatch(const CPatch *patch, uint32 farIndex)
{
    const CSize size = getImageSize(*patch, farIndex);
    const auto [x, y] = takeFreeSpace(size);
    const CIntRect rect(x, y, size.Width, size.Height);

    const bool isNew = _PatchToPosMap.try_emplace({identOf(*patch), farIndex}, rect).second;
    kvassertAs(isNew, "_PatchToPosMap.find(pid) == _PatchToPosMap.end()");
    if (isNew)
        _PosToPatchMap[{x, y}] = {patch, farIndex};
    touchRect(rect);

    // The corners of the patch fall on the centres of the corner texels.
    constexpr float Texel = 1.0f / Side;
    // At x = 64 and a width of 32, u runs from 64.5 to 95.5 texels, so linear filtering does not
    // reach into the neighbouring image. The last value must agree with the test that turns the
    // image in rebuildPatch.
    return {(size.Width - 1) * Texel, (size.Height - 1) * Texel, (x + 0.5f) * Texel, (y + 0.5f) * Texel,
            patch->OrderS < patch->OrderT};
}

void CTextureFar::removePatch(const CPatch *patch, uint32 farIndex)
{
    const auto it = _PatchToPosMap.find({identOf(*patch), farIndex});
    kvassert(it != _PatchToPosMap.end());
    if (it == _PatchToPosMap.end())
        return;

    const CIntRect rect = it->second;
    // Erasing invalidates an iterator to the erased entry, so the walk of touchPatchULAndNext has
    // to step past it first.
    if (_ItULPatch == it)
        ++_ItULPatch;
    _PatchToPosMap.erase(it);
    _PosToPatchMap.erase({rect.X, rect.Y});
    _FreeSpaces[getFreeListId({rect.Width, rect.Height})].emplace_back(rect.X, rect.Y);
}

void CTextureFar::touchPatch(const CPatch *patch, uint32 farIndex)
{
    const auto it = _PatchToPosMap.find({identOf(*patch), farIndex});
    kvassert(it != _PatchToPosMap.end());
    if (it != _PatchToPosMap.end())
        touchRect(it->second);
}

uint32 CTextureFar::touchPatchULAndNext()
{
    if (endPatchULTouch())
        return 0;
    // The reference stays good after the step, since it points into the map entry and not into the
    // iterator. The texel count returned lets a caller spread the repainting over several calls.
    const CIntRect &rect = (_ItULPatch++)->second;
    touchRect(rect);
    return rect.Width * rect.Height;
}

void CTextureFar::doGenerate(bool /*async*/)
{
    if (getWidth() != Side)
        resize(Side, Side, RGBA);

    // No touched rectangle is taken to mean that the whole texture needs painting. The resize
    // comes first because rebuildPatch writes straight into the colours, with Side as the row
    // length.
    if (getTouchedRects().empty())
        for (const auto &[position, image] : _PosToPatchMap)
            rebuildPatch(position, image);
    // A rectangle is matched by its corner alone. If its space was freed since the touch, nothing
    // is found and it is skipped; if it was given out again, the present holder is painted.
    for (const CIntRect &rect : getTouchedRects())
        if (const auto found = _PosToPatchMap.find({rect.X, rect.Y}); found != _PosToPatchMap.end())
            rebuildPatch(found->first, found->second);
}

} // namespace KV3D

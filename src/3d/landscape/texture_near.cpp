/*
 * Shares one square texture out as equal square slots for tile light maps, each known by its index
 * in row order. getTileAndFillRect takes an id from the free stack and copies the light map in;
 * the holder then passes that id to refillRect to change the content and to releaseTile to give it
 * back. _FreeTiles and _AvailableTiles describe the same free slots and must change together.
 */
#include "wyx/3d/landscape/texture_near.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/common.h"

#include <algorithm>
#include <numeric>

namespace KV3D
{

CTextureNear::CTextureNear(uint32 size)
{
    kvassertAs(size >= KV_TILE_LIGHTMAP_SIZE, "size>=KV_TILE_LIGHTMAP_SIZE");
    kvassert(KVMISC::isPowerOf2(size));
    resize(size, size, RGBA);
    setUploadFormat(RGBA8888);
    setFilterMode(Linear, LinearNoMipMap);
    setReleasable(false);
    touch();

    const uint32 slotsPerRow = size / KV_TILE_LIGHTMAP_SIZE;
    _FreeTiles.resize(slotsPerRow * slotsPerRow);
    std::iota(_FreeTiles.begin(), _FreeTiles.end(), 0);
    _AvailableTiles.assign(_FreeTiles.size(), true);
}

uint32 CTextureNear::getTileAndFillRect(const TNearLightMap &lightMap)
{
    // A caller must make sure that a slot is free, since the 0 returned otherwise is also the id
    // of a slot.
    kvassertAs(!_FreeTiles.empty(), "getNbAvailableTiles()>0");
    if (_FreeTiles.empty())
        return 0;
    const uint32 id = _FreeTiles.back();
    _FreeTiles.pop_back();
    _AvailableTiles[id] = false;
    refillRect(id, lightMap);
    return id;
}

void CTextureNear::refillRect(uint32 id, const TNearLightMap &lightMap)
{
    constexpr uint32 Side = KV_TILE_LIGHTMAP_SIZE;
    const uint32 width = getWidth();
    // With four slots to a row, id 6 is column 2, row 1.
    const uint32 x = id % (width / Side) * Side;
    const uint32 y = id / (width / Side) * Side;
    for (uint32 row = 0; row < Side; ++row)
        std::copy_n(&lightMap[row * Side], Side, &getColors()[x + (y + row) * width]);
    touchRect({sint32(x), sint32(y), Side, Side});
}

void CTextureNear::releaseTile(uint32 id)
{
    // Releasing an id twice would put it on the stack twice, and two tiles would then share one
    // slot.
    const bool inUse = id < _AvailableTiles.size() && !_AvailableTiles[id];
    kvassertAs(inUse, "!_AvailableTiles[id]");
    if (!inUse)
        return;
    _AvailableTiles[id] = true;
    _FreeTiles.push_back(id);
}

void CTextureNear::serial(IStream & /*stream*/)
{
    kvstop();
}

} // namespace KV3D

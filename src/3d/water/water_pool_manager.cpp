/*
 * Keeps the table that leads from a pool's ID to its height map, and the list of water shapes
 * whose blend textures take a common blend factor. Looking up an unknown ID adds a default pool,
 * so even a lookup can change the table. The list does not keep its shapes alive: an entry whose
 * shape is gone reads as null, and the code that walks the list skips it. The textures are
 * collected afresh from the shapes for each blend call.
 */
#include "wyx/3d/water/water_pool_manager.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/texture/texture_blend.h"
#include "wyx/3d/water/water_shape.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/rounding.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>

namespace KV3D
{

namespace
{

// Reading and writing share this order of fields. After a read the height map may still be null,
// which the caller has to handle.
void serialPool(IStream &stream, uint32 &id, CCountedPtr<CWaterHeightMap> &heightMap)
{
    stream.xmlPush("PoolDesc");
    stream.xmlSerialInNode("POOL_ID", id);
    stream.serialPlainPtr(heightMap);
    stream.xmlPop();
}

void applyParams(CWaterHeightMap &pool, const CWaterPoolParams &params)
{
    pool.setDamping(params.Damping);
    pool.setFilterWeight(params.FilterWeight);
    pool.setSize(params.Size);
    pool.setUnitSize(params.UnitSize);
    pool.setWaveParams(params.WaveIntensity, params.WavePeriod, params.WaveImpulsionRadius, params.BorderWaves);
    pool.setWavesEnabled(params.WavesEnabled);
    pool.setName(params.Name);
}

/// For a pool that a file names without its height map.
CCountedPtr<CWaterHeightMap> makeDefaultPool(uint32 id)
{
    CCountedPtr<CWaterHeightMap> pool = new CWaterHeightMap;
    CWaterPoolParams params;
    params.ID = id;
    applyParams(*pool, params);
    return pool;
}

} // namespace

CWaterPoolManager &CWaterPoolManager::getInstance()
{
    static CWaterPoolManager instance;
    return instance;
}

CWaterHeightMap &CWaterPoolManager::setupPool(const CWaterPoolParams &params)
{
    // A new pool joins the table once it is set up, so that a size that cannot be held leaves no pool behind.
    const auto found = _PoolMap.find(params.ID);
    // A pool that is already in the table is changed in place, so whoever holds it sees the new
    // parameters.
    CCountedPtr<CWaterHeightMap> pool =
        found != _PoolMap.end() ? found->second : CCountedPtr<CWaterHeightMap>(new CWaterHeightMap);
    applyParams(*pool, params);
    _PoolMap[params.ID] = pool;
    return *pool;
}

// The table counts the pool behind this reference, and removePool() or a read of the table can
// drop that count. Keep a counted pointer to hold a pool longer.
CWaterHeightMap &CWaterPoolManager::getPoolByID(uint32 ID)
{
    if (const auto found = _PoolMap.find(ID); found != _PoolMap.end())
        return *found->second;
    CWaterPoolParams params;
    params.ID = ID;
    return setupPool(params);
}

uint32 CWaterPoolManager::getPoolID(uint32 i) const
{
    kvassert(i < getNumPools());
    // The index follows the order of the IDs, and each call steps there from the first entry. An
    // index past the end gives 0, which can also be the ID of a real pool.
    return i < getNumPools() ? std::next(_PoolMap.begin(), i)->first : 0;
}

void CWaterPoolManager::removePool(uint32 ID)
{
    kvassert(hasPool(ID));
    _PoolMap.erase(ID);
}

void CWaterPoolManager::serial(IStream &stream)
{
    stream.xmlPush("WaterPoolManager");
    stream.serialClassVersion(0);
    uint32 count = getNumPools();
    stream.xmlSerialInNode("NUM_POOLS", count);

    if (stream.isReading())
    {
        // The count comes from the stream, so it is checked before it drives the loop.
        stream.checkCount(count);
        // Built apart, so that a table that fails to read leaves the pools as they were.
        std::map<uint32, CCountedPtr<CWaterHeightMap>> pools;
        for (uint32 index = 0; index < count; ++index)
        {
            uint32 id = 0;
            CCountedPtr<CWaterHeightMap> heightMap;
            serialPool(stream, id, heightMap);
            // An ID may occur twice. A later height map replaces an earlier one, but a later entry
            // without a map changes nothing: 3 with map A, then 3 without one, leaves A.
            CCountedPtr<CWaterHeightMap> &pool = pools[id];
            if (heightMap)
                pool = heightMap;
            else if (!pool)
                pool = makeDefaultPool(id);
        }
        _PoolMap = std::move(pools);
    }
    else
    {
        for (auto &[key, heightMap] : _PoolMap)
        {
            // The key of a map entry is const, while the stream wants a variable that it could
            // also read into.
            uint32 id = key;
            serialPool(stream, id, heightMap);
        }
    }
    stream.xmlPop();
}

void CWaterPoolManager::registerWaterShape(CWaterShape *shape)
{
    kvassert(!isWaterShapeRegistered(shape));
    // Clears out the shapes that have been destroyed.
    unregisterWaterShape(nullptr);
    // A shape that is registered already stays listed once, so it is enough to unregister it once.
    if (!isWaterShapeRegistered(shape))
        _WaterShapes.emplace_back(shape);
}

// Null is a valid argument and removes the entries whose shapes are gone.
void CWaterPoolManager::unregisterWaterShape(const CWaterShape *shape)
{
    std::erase_if(_WaterShapes, [shape](const CWaterShape *listed) { return listed == shape; });
}

bool CWaterPoolManager::isWaterShapeRegistered(const CWaterShape *shape) const
{
    return std::ranges::any_of(_WaterShapes, [shape](const CWaterShape *listed) { return listed == shape; });
}

// A blend texture that several shapes or both slots share is listed once for each use.
std::vector<CTextureBlend *> CWaterPoolManager::collectBlendTextures() const
{
    std::vector<CTextureBlend *> blends;
    for (const CWaterShape *shape : _WaterShapes)
        for (uint32 index = 0; shape && index < 2; ++index)
            if (auto *blend = dynamic_cast<CTextureBlend *>(shape->getEnvMap(index)))
                blends.push_back(blend);
    return blends;
}

void CWaterPoolManager::setBlendFactor(IDriver &driver, float factor)
{
    kvassert(factor >= 0 && factor <= 1);
    // Maps 0 to 1 onto 0 to 256 by cutting off the fraction: 0.5 gives 128 and 1 gives 256. The
    // clamp holds a factor outside the range to the nearest end.
    const auto level = static_cast<uint16>(std::clamp(KVMISC::truncateToInt(factor * 256), 0, 256));
    for (CTextureBlend *blend : collectBlendTextures())
    {
        if (!blend->setBlendFactor(level))
            continue;
        // Stays off until releaseBlendTextures() turns it on again.
        blend->setReleasable(false);
        driver.prepareTexture(*blend);
    }
}

void CWaterPoolManager::releaseBlendTextures()
{
    for (CTextureBlend *blend : collectBlendTextures())
    {
        blend->setReleasable(true);
        blend->release();
    }
}

} // namespace KV3D

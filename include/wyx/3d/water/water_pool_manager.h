#pragma once

#include "wyx/3d/water/water_height_map.h"

#include <map>
#include <string>
#include <vector>

namespace KV3D
{

class CTextureBlend;
class CWaterShape;
class IDriver;

/// See the setters of CWaterHeightMap.
struct CWaterPoolParams
{
    uint32 ID = 0;
    uint32 Size = 256;
    std::string Name;
    float Damping = 0.99f;
    float FilterWeight = 3;
    float UnitSize = 0.3f;
    bool WavesEnabled = false;
    float WaveIntensity = 1.5f;
    uint32 WaveImpulsionRadius = 3;
    float WavePeriod = 0.05f;
    bool BorderWaves = true;
};

/// The pools of the process, which water shapes name by number, and the shapes whose reflection is a blend of two
/// pictures. For the scene's thread only.
class CWaterPoolManager
{
public:
    static CWaterPoolManager &getInstance();

    // Pools. A height map lasts until its pool is removed or the table is read.

    /// An existing pool keeps its height map, which is calmed.
    CWaterHeightMap &setupPool(const CWaterPoolParams &params);
    /// Makes a default pool where there is none.
    CWaterHeightMap &getPoolByID(uint32 ID);
    bool hasPool(uint32 ID) const { return _PoolMap.contains(ID); }
    uint32 getNumPools() const { return static_cast<uint32>(_PoolMap.size()); }
    /// In increasing order.
    uint32 getPoolID(uint32 i) const;
    void removePool(uint32 ID);
    void reset() { _PoolMap.clear(); }

    /// Reading replaces every pool. A table that fails to read leaves them as they were.
    void serial(IStream &stream);

    // Blended reflections. A shape that is destroyed leaves the list.

    void registerWaterShape(CWaterShape *shape);
    void unregisterWaterShape(const CWaterShape *shape);
    bool isWaterShapeRegistered(const CWaterShape *shape) const;
    /// From 0, the first picture, to 1. The pictures then stay in memory, ready for the next change.
    void setBlendFactor(IDriver &driver, float factor);
    /// Frees those pictures.
    void releaseBlendTextures();

private:
    std::vector<CTextureBlend *> collectBlendTextures() const;

    /// Two pools of a file may share a height map.
    std::map<uint32, CCountedPtr<CWaterHeightMap>> _PoolMap;
    std::vector<CWeakRefPtr<CWaterShape>> _WaterShapes;
};

} // namespace KV3D

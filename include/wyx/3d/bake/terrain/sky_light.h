#pragma once

#include "wyx/3d/bake/terrain_illuminator.h"

#include <array>
#include <limits>
#include <vector>

namespace KV3D
{

/// The light of an even sky, less what the hills hide. The hills are a coarse grid of heights around the zone.
/// Once the faces are added, any number of threads may ask.
class CSkyLight
{
public:
    static constexpr uint32 NumSectors = 8;
    static constexpr uint32 NumHorizonSteps = 256;

    /// For each eighth of the compass: from 0 for a horizon at the zenith to 255 for an open one.
    using THorizon = std::array<uint8, NumSectors>;

    /// All that depends on a point's position: the horizons of the four cells around it, and its place among them.
    struct CView
    {
        THorizon Horizons[2][2] = {};
        float FactorX = 0;
        float FactorY = 0;
    };

    CSkyLight(const CTerrainIlluminator::CLightDesc &description, const CVector &center);

    /// Raises the cells whose centres are within the face's bounds. Shapes hide no sky, and are ignored. Any threads
    /// may add faces at once, and give the same field as one thread would.
    void addObstacle(const CTerrainIlluminator::CTriangle &obstacle);

    CView lookFrom(const CVector &position) const;
    /// From 0 to 1.
    float getSkyContribution(const CView &view, const CVector &normal) const;

private:
    static constexpr float NoGround = std::numeric_limits<float>::lowest();

    void buildSkyTable();
    CVector toCellUnits(const CVector &position) const;
    uint8 getMaxPhi(sint32 x, sint32 y, sint32 dx, sint32 dy, float height) const;
    float calcSkyContribution(const THorizon &horizon, const CVector &normal) const;

    float _Intensity;
    float _HeightFieldCellSize;
    sint32 _HeightFieldCellCount;
    CVector _HeightFieldOrigin;
    std::vector<float> _HeightField;
    float _Highest = NoGround;
    /// By horizon step, then sector: the integral of the direction over the sky that is seen there.
    std::vector<CVector> _SkyTable;
};

} // namespace KV3D

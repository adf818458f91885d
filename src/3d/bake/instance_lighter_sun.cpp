/*
 * Works out how much sun, from 0 to 255, reaches each instance that takes static light and each
 * cell inside a surface. An instance takes the value of the landscape beneath it if there is one,
 * and otherwise the share of its sample points with a free path to the sun. Surface cells use the
 * rays alone. If the sun is switched off, the same places are set to 0.
 */
#include "obstacle_grid.h"
#include "surface_cell_cursor.h"
#include "wyx/3d/bake/instance_lighter.h"
#include "wyx/3d/visual_collision/visual_collision_entity.h"
#include "wyx/3d/visual_collision/visual_collision_manager.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace KV3D
{
namespace
{

constexpr uint8 FullSun = 255;

/// Reads the sun off the landscape's light map, so that a prop agrees with the ground that it stands on.
class CGroundLight
{
public:
    explicit CGroundLight(CLandscape &landscape) : _Entity(_Manager.createEntity())
    {
        _Manager.setLandscape(&landscape);
    }
    // The destructor deletes the entity, so a copy would delete it a second time.
    CGroundLight(const CGroundLight &) = delete;
    CGroundLight &operator=(const CGroundLight &) = delete;
    ~CGroundLight() { _Manager.deleteEntity(_Entity); }

    /// Nothing where there is no ground near the position.
    std::optional<uint8> findSun(const CVector &position)
    {
        uint8 sun = 0;
        CRGBA localAmbient;
        // The call needs a list to fill, but only the sun is used. Keeping the list as a member
        // spares an allocation per position.
        _Influences.clear();
        if (_Entity->getStaticLightSetup(CRGBA::Black, position, _Influences, sun, localAmbient))
            return sun;
        return std::nullopt;
    }

private:
    // Declared before the entity, because the constructor creates the entity from it.
    CVisualCollisionManager _Manager;
    CVisualCollisionEntity *_Entity;
    std::vector<CPointLightInfluence> _Influences;
};

/// Casts rays from the sun. In the sun's own frame each ray stays in one cell of a grid.
class CSunRays
{
public:
    CSunRays(const CInstanceLighter::CLightDesc &lightDesc, const std::vector<CInstanceLighter::CTriangle> &obstacles)
        : _Shadow(lightDesc.Shadow), _Ray(lightDesc.SunDirection.normalized() * RayLength),
          _Obstacles(obstacles, lightDesc.GridSize, lightDesc.GridCellSize, getWorldToSun(lightDesc.SunDirection))
    {
    }

    /// The share of the first `count` samples that the sun reaches, out of 255.
    uint8 measure(const CInstanceLighter::TOverSamples &samples, uint32 count, sint32 litInstance)
    {
        if (!_Shadow)
            return FullSun;
        // Keeps the range within the samples and the divisor above zero: a count of 0 still
        // measures one sample.
        count = std::clamp(count, 1u, CInstanceLighter::MaxOverSamples);
        const auto sunlit = std::count_if(samples.begin(), samples.begin() + count,
                                          [&](const CVector &sample) { return isSunlit(sample, litInstance); });
        // The division truncates: 3 sunlit samples of 4 give 765 / 4 = 191.
        return static_cast<uint8>(FullSun * sunlit / count);
    }

private:
    static constexpr float RayLength = 1000;

    static CMatrix getWorldToSun(const CVector &direction)
    {
        CMatrix sunToWorld;
        CInstanceLighter::buildSunMatrix(direction, sunToWorld);
        return sunToWorld.inverted();
    }

    bool isSunlit(const CVector &sample, sint32 litInstance)
    {
        // `_Ray` runs the way the light travels, so subtracting it from the sample gives the end
        // towards the sun. The grid only narrows the candidates; an empty list means sunlit.
        return std::ranges::none_of(_Obstacles.findNear(sample), [&](const CInstanceLighter::CTriangle *obstacle)
                                    { return obstacle->blocks(sample - _Ray, sample, litInstance); });
    }

    bool _Shadow;
    CVector _Ray;
    CObstacleGrid _Obstacles;
};

// The corner and the build info each hold a sun value, and both are set here to keep them equal.
void setSun(const CSurfaceCellCursor &cell, uint8 sun)
{
    cell.getCurrentCell().SunContribution = sun;
    cell.getCurrentCellInfo().SunContribution = sun;
}

} // namespace

void CInstanceLighter::buildSunMatrix(const CVector &direction, CMatrix &matrix)
{
    // The third axis points towards the sun. For light straight down, (0, 0, -1), it is (0, 0, 1),
    // j becomes (0, 1, 0) and the first axis (1, 0, 0), so the rotation is the identity.
    const CVector k = -direction.normalized();
    // A cross product with a nearly parallel axis is close to zero and has no reliable direction,
    // hence the other axis when the sun lies along x.
    const CVector j = k.cross(std::abs(k.x) > 0.99f ? CVector::J : CVector::I).normalized();
    matrix.identity();
    matrix.setRot(j.cross(k).normalized(), j, k, true);
}

void CInstanceLighter::computeSunContribution(const CLightDesc &lightDesc, const std::vector<CTriangle> &obstacles,
                                              CLandscape *landscape)
{
    if (lightDesc.NoSunContribution)
    {
        clearSunContribution();
        return;
    }

    // Built once for all instances. Without a landscape it stays empty, and every instance falls
    // to the rays.
    std::optional<CGroundLight> ground;
    if (landscape)
        ground.emplace(*landscape);
    CSunRays rays(lightDesc, obstacles);

    for (uint32 index = 0; index < _Instances.size(); ++index)
    {
        progressAt("Compute SunContribution on Instances", index, _Instances.size());
        if (!_Instances[index].StaticLightEnabled)
            continue;
        const CInstanceInfo &info = _InstanceInfos[index];
        // Empty also where the landscape has no ground near the instance, so that the rays take
        // over there.
        const std::optional<uint8> groundSun = ground ? ground->findSun(info.Center) : std::nullopt;
        _Instances[index].SunContribution =
            groundSun ? *groundSun : rays.measure(info.OverSamples, lightDesc.OverSampling, static_cast<sint32>(index));
    }

    forEachCell(true, "Compute SunContribution on Surfaces",
                [&](const CSurfaceCellCursor &cell)
                {
                    const CIGSurfaceLightBuild::CCellInfo &info = cell.getCurrentCellInfo();
                    kvassertAs(!lightDesc.Shadow || info.OverSampleCount >= 1, "nSamples>=1");
                    setSun(cell, rays.measure(info.OverSamples, info.OverSampleCount, NoInstance));
                });
}

void CInstanceLighter::clearSunContribution()
{
    for (CInstanceGroup::CInstance &instance : _Instances)
    {
        if (instance.StaticLightEnabled)
            instance.SunContribution = 0;
    }
    forEachCell(true, nullptr, [](const CSurfaceCellCursor &cell) { setSun(cell, 0); });
}

} // namespace KV3D

#pragma once

#include "wyx/3d/bake/cube_grid.h"
#include "wyx/3d/bake/search_grid.h"
#include "wyx/3d/bake/terrain/worker_team.h"
#include "wyx/3d/bake/terrain_illuminator.h"
#include "wyx/3d/landscape/tile_element.h"
#include "wyx/misc/math/axis_box.h"

#include <array>
#include <span>
#include <vector>

namespace KV3D
{

class CPatch;
struct CZoneInfo;

/// Chooses the two strongest static lights for every second tile corner of a zone.
class CZonePointLights
{
public:
    using TObstacle = CTerrainIlluminator::CTriangle;

    /// Keeps the lights that can reach the box.
    CZonePointLights(std::span<const CPointLightNamed> lights, const KVMISC::CAxisBox &zoneBox);

    /// The jobs that find the obstacles near the lights, for a hand-out of the caller's. The obstacles need their
    /// planes, and are borrowed from here on.
    CWorkerTeam::CStep listOccluders(const CTerrainIlluminator::CLightDesc &description,
                                     std::span<const TObstacle> obstacles, const CWorkerTeam &team);
    size_t countLights() const { return _StaticPointLights.size(); }
    /// Any thread, for a light of its own, once those jobs are done.
    void buildOccluders(size_t light);

    /// The jobs that choose the lights of the corners of each of the zone's patches, once the occluders are built, for
    /// a hand-out of the caller's. The zone is borrowed until they are done.
    CWorkerTeam::CStep chooseTileLights(const CZone &zone);
    /// Then fills the lights of `info`, which describes that zone, and the influences of its patches.
    /// Throws Exception when more lights are in use than a zone can number.
    void storeTileLightInfluences(CZoneInfo &info);

private:
    struct CPointLightRT
    {
        explicit CPointLightRT(const CPointLightNamed &light);

        bool isPointLit(const CVector &position) const;
        /// Whether this light is to be chosen first.
        bool isStrongerAt(const CVector &position, const CPointLightRT &other) const;

        CPointLightNamed PointLight;
        float InvAttenuationRange;
        KVMISC::CBoundSphere BoundSphere;
        KVMISC::CAxisBox Box;
        CCubeGrid<const TObstacle *> OccluderGrid;
        /// Raised by the threads that choose the corners' lights.
        uint32 UseCount = 0;
        uint8 OutputId = CTileLightInfluence::NoLight;
    };

    struct CCornerLight
    {
        CPointLightRT *Light = nullptr;
        float Factor = 0;
    };
    using TCorner = std::array<CCornerLight, CTileLightInfluence::NumLightPerCorner>;

    struct CNearObstacle
    {
        KVMISC::CAxisBox Box;
        const TObstacle *Obstacle;
    };

    /// Those within the box around all the lights, run by run of the obstacles.
    using TNearObstacles = std::vector<std::vector<CNearObstacle>>;

    CWorkerTeam::CStep listNearObstacles(std::span<const TObstacle> obstacles);

    /// Any threads may choose at once, each for patches of its own.
    std::vector<TCorner> chooseLights(const CPatch &patch);
    /// `candidates` is scratch.
    TCorner chooseLightsAt(const CVector &position, const CVector &normal, std::vector<CPointLightRT *> &candidates);
    std::vector<CPointLightNamed> numberUsedLights();
    static void storeCorners(const std::vector<TCorner> &corners, std::vector<CTileLightInfluence> &influences);

    /// The grid points into it, so it never grows after construction.
    std::vector<CPointLightRT> _StaticPointLights;
    CSearchGrid<CPointLightRT *> _StaticPointLightQuadGrid;
    TNearObstacles _NearObstacles;
    /// Of each patch, as chosen by `chooseTileLights`' jobs.
    std::vector<std::vector<TCorner>> _Corners;
};

} // namespace KV3D

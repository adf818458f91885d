#pragma once

#include "wyx/3d/bake/terrain_illuminator.h"
#include "wyx/misc/math/random.h"

#include <span>
#include <string>

namespace KV3D
{

class CSkyLight;
class CSunShadows;
class CWaterShape;
class CWorkerTeam;

/// Paints the light that falls on water into the files of its colour maps.
class CWaterLightMaps
{
public:
    /// `earlierPoints` is how many points have drawn on the sun's jitter so far.
    CWaterLightMaps(const CTerrainIlluminator::CLightDesc &description, const CSunShadows &sun, const CSkyLight &sky,
                    const CWorkerTeam &team, uint64 earlierPoints);

    /// One shape after the other, since several may share a file. False when some map could not be read or written.
    bool lightLightableShapes(std::span<const CTerrainIlluminator::CShapeInfo> shapes);

private:
    bool lightWater(const CWaterShape &water);
    void paint(KVMISC::CBitmap &picture, const CWaterShape &water);
    CRGBA computeLight(const CVector &position, KVMISC::CRandom &jitter) const;
    static bool write(const KVMISC::CBitmap &picture, const std::string &path);

    const CTerrainIlluminator::CLightDesc &_Description;
    const CSunShadows &_Sun;
    const CSkyLight &_Sky;
    const CWorkerTeam &_Team;
    uint64 _EarlierPoints;
};

} // namespace KV3D

#pragma once

#include "wyx/3d/instance_group/static_lights.h"
#include "wyx/3d/types.h"
#include "wyx/misc/container/object_vector.h"
#include "wyx/misc/math/rgba.h"
#include "wyx/misc/math/vec2.h"

#include <vector>

namespace KV3D
{

class CIGSurfaceLight;
struct CPointLightInfluence;

/// The static lighting of one walkable surface, sampled at the corners of a regular grid.
class CSurfaceLightGrid
{
public:
    static constexpr uint32 NumLightPerCorner = std::tuple_size_v<TStaticLights>;

    struct CCellCorner
    {
        uint8 SunContribution = 0;
        TStaticLights Light{NoLight, NoLight};
        uint8 LocalAmbientId = NoLight;

        void serial(IStream &stream);
    };

    /// The position of corner (0, 0).
    KVMISC::CVec2 Origin;
    /// In corners.
    uint32 Width = 0;
    uint32 Height = 0;
    /// Row by row.
    KVMISC::CObjectVector<CCellCorner> Cells;

    /// Interpolates between the four corners around `localPos`, or the nearest ones outside the grid, and appends
    /// their lights to `lights`. Keeps the alpha of `localAmbient`. A grid without corners changes nothing.
    /// An index that the group has no light for counts as NoLight.
    void getStaticLightSetup(CRGBA sunAmbient, const CVector &localPos, std::vector<CPointLightInfluence> &lights,
                             uint8 &sunContribution, const CIGSurfaceLight &surfaceLight, CRGBA &localAmbient) const;

    void serial(IStream &stream);
};

} // namespace KV3D

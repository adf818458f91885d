#pragma once

#include "wyx/3d/instance_group/surface_light_grid.h"

#include <map>
#include <vector>

namespace KV3D
{

class CInstanceGroup;

/// The static lighting of all the walkable surfaces of a group, for what moves over them.
class CIGSurfaceLight
{
public:
    struct CRetrieverSurfaceGrids
    {
        /// By surface number.
        KVMISC::CObjectVector<CSurfaceLightGrid> Grids;

        void serial(IStream &stream);
    };

    /// By retriever identifier.
    using TRetrieverGridMap = std::map<uint32, CRetrieverSurfaceGrids>;

    /// The group whose point lights the corners name.
    void setOwner(CInstanceGroup *owner);
    CInstanceGroup *getOwner() const { return _Owner; }

    void clear();
    /// Copies the grids and renumbers their lights; see remapStaticLights for what it throws.
    void build(const TRetrieverGridMap &grids, float cellSize, const std::vector<uint32> &lightRemap);

    float getCellSize() const { return _CellSize; }
    float getInvCellSize() const { return _InvCellSize; }
    const TRetrieverGridMap &getRetrieverGridMap() const { return _RetrieverGridMap; }

    /// False, with full sun and the sun's ambient colour, for a surface that has no grid.
    bool getStaticLightSetup(CRGBA sunAmbient, uint32 retrieverId, sint32 surfaceId, const CVector &localPos,
                             std::vector<CPointLightInfluence> &lights, uint8 &sunContribution,
                             CRGBA &localAmbient) const;

    void serial(IStream &stream);

private:
    CInstanceGroup *_Owner = nullptr;
    float _CellSize = 1;
    float _InvCellSize = 1;
    TRetrieverGridMap _RetrieverGridMap;
};

} // namespace KV3D

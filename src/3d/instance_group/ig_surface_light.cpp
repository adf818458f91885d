/*
 * Keeps precomputed light grids by retriever id, one grid per surface, and answers light queries
 * from them. The build copies the grids and then rewrites the light numbers in their corners
 * through a remap, so they agree with the order of the group's light list. An owner has to be set
 * before the first query, which asserts it.
 */
#include "wyx/3d/instance_group/ig_surface_light.h"

#include <string>

namespace KV3D
{

void CIGSurfaceLight::setOwner(CInstanceGroup *owner)
{
    kvassertAs(owner, "owner!=NULL");
    _Owner = owner;
}

void CIGSurfaceLight::clear()
{
    _RetrieverGridMap.clear();
    _CellSize = 1;
    _InvCellSize = 1;
}

void CIGSurfaceLight::build(const TRetrieverGridMap &grids, float cellSize, const std::vector<uint32> &lightRemap)
{
    kvassertAs(cellSize > 0, "cellSize>0");
    _RetrieverGridMap = grids;
    _CellSize = cellSize;
    // Kept beside the size so that both always change together: a cell size of 4 gives 0.25.
    _InvCellSize = 1 / cellSize;

    for (auto &[id, retriever] : _RetrieverGridMap)
        for (CSurfaceLightGrid &grid : retriever.Grids)
            for (CSurfaceLightGrid::CCellCorner &corner : grid.Cells)
                remapStaticLights(corner.Light, corner.LocalAmbientId, lightRemap);
}

bool CIGSurfaceLight::getStaticLightSetup(CRGBA sunAmbient, uint32 retrieverId, sint32 surfaceId,
                                          const CVector &localPos, std::vector<CPointLightInfluence> &lights,
                                          uint8 &sunContribution, CRGBA &localAmbient) const
{
    kvassert(_Owner);
    // These values stand when the lookup below fails: the largest sun contribution and the plain
    // sun ambient.
    sunContribution = 255;
    localAmbient = sunAmbient;

    const auto retriever = _RetrieverGridMap.find(retrieverId);
    if (retriever == _RetrieverGridMap.end())
        return false;
    const auto &grids = retriever->second.Grids;
    // With three grids, surfaces 0 to 2 pass; a negative id is refused before the cast.
    if (surfaceId < 0 || static_cast<uint32>(surfaceId) >= grids.size())
        return false;

    grids[surfaceId].getStaticLightSetup(sunAmbient, localPos, lights, sunContribution, *this, localAmbient);
    return true;
}

void CIGSurfaceLight::CRetrieverSurfaceGrids::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(Grids);
}

void CIGSurfaceLight::serial(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(1);
    stream.serial(_CellSize, _InvCellSize);
    if (version >= 1)
        return stream.serial(_RetrieverGridMap);

    // Version 0 names its retrievers by text, which nothing can look up.
    std::map<std::string, CRetrieverSurfaceGrids> discarded;
    // The old map must still be read to its end, so that the stream stands at whatever follows it.
    stream.serial(discarded);
    _RetrieverGridMap.clear();
}

} // namespace KV3D

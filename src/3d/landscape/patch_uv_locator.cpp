/*
 * Converts a point on one patch into the matching point on the patch bound across a given edge.
 * build prepares one linear mapping for each neighbour, four at the most, and the queries only
 * read what it stored, so it has to run first. locate picks the neighbour by the position along
 * the edge and then applies that neighbour's mapping.
 */
#include "wyx/3d/landscape/patch_uv_locator.h"

#include "wyx/3d/landscape/patch.h"
#include "wyx/misc/math/rounding.h"

#include <algorithm>

namespace KV3D
{
namespace
{

/// The axes for an edge that meets `neighborEdge`, whose tiles are `scale` times as dense.
CPatchUVBasis axesAcross(uint32 centerEdge, uint32 neighborEdge, float scale)
{
    // The density differs only along the shared edge, which is the s axis for odd edges and the t
    // axis for even ones.
    const float scaleS = neighborEdge & 1 ? scale : 1;
    const float scaleT = neighborEdge & 1 ? 1 : scale;
    switch ((centerEdge - neighborEdge) & 3)
    {
    case 0:
        return {{-scaleS, 0}, {0, -scaleT}};
    case 1:
        return {{0, -scaleT}, {scaleS, 0}};
    case 2:
        return {{scaleS, 0}, {0, scaleT}};
    default:
        return {{0, scaleT}, {-scaleS, 0}};
    }
}

} // namespace

void CPatchUVLocator::build(const CPatch *centerPatch, uint32 centerEdge, const CPatchBindInfo &bindInfo)
{
    kvassert(bindInfo.Zone);
    *this = {centerPatch, centerEdge, std::min(bindInfo.NPatchs, 4u)};

    const float parts = std::max<float>(bindInfo.MultipleBindCount, 1);
    const float endOfPart = bindInfo.MultipleBindCount ? (bindInfo.MultipleBindId + 1) / parts : 1;
    for (uint32 i = 0; i < NumPatchs; ++i)
    {
        const CPatch &neighbor = *(NeighborPatches[i] = bindInfo.Next[i]);
        const uint32 edge = bindInfo.Edge[i];
        // Order 8 against a neighbour of order 16 that is shared by two patches gives 16 / 8 / 2 *
        // 1 = 1, so the tiles match.
        const float scale =
            float(neighbor.getOrderForEdge(edge)) / centerPatch->getOrderForEdge(centerEdge) / parts * NumPatchs;
        SameEdgeOrder &= scale == 1;

        // The two edges run against each other, so the start of our piece meets the end of theirs.
        CPatchUVBasis &basis = NeighborBases[i] = axesAcross(centerEdge, edge, scale);
        const CUV start = centerPatch->getEdgePoint(centerEdge, float(i) / NumPatchs);
        // Solved so that start lands exactly on the neighbour's edge point, which needs the axes
        // to be set already.
        basis.Origin = neighbor.getEdgePoint(edge, endOfPart) - basis.mapUV(start);
    }
}

uint32 CPatchUVLocator::selectPatch(const CUV &point) const
{
    if (NumPatchs <= 1)
        return 0;
    const float length = static_cast<float>(CenterPatch->getOrderForEdge(CenterEdge));
    const float coordinate = CenterEdge & 1 ? point.u : point.v;
    // Edges 2 and 3 run against the coordinate. On edge 2 with length 8, v = 6 gives 0.25, which
    // is index 1 of 4 neighbours.
    const float fraction = (CenterEdge < 2 ? coordinate : length - coordinate) / length;
    return std::clamp<sint32>(KVMISC::floorToInt(NumPatchs * fraction), 0, NumPatchs - 1);
}

void CPatchUVLocator::locateUV(const CUV &point, uint32 patch, CPatch *&patchOut, CUV &pointOut) const
{
    const uint32 index = NumPatchs == 1 ? 0 : patch;
    patchOut = NeighborPatches[index];
    pointOut = NeighborBases[index].mapUV(point);
}

const CPatch &CPatchUVLocator::locate(const CUV &point, CUV &pointOut) const
{
    CPatch *neighbor = nullptr;
    locateUV(point, selectPatch(point), neighbor, pointOut);
    return *neighbor;
}

} // namespace KV3D

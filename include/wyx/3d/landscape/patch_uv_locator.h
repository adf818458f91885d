#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/math/uv.h"

namespace KV3D
{

class CPatch;
class CZone;

/// The bind of one patch edge, resolved against the loaded zones.
struct CPatchBindInfo
{
    /// Null when the edge is free or the neighbouring zone is not loaded.
    CZone *Zone = nullptr;
    /// As stored, except that CPatch::getBindNeighbor gives a part of a larger edge as 1.
    uint32 NPatchs = 0;
    /// For a part of a larger edge: how many parts there are, and which this is from that edge's start. Otherwise 0.
    uint8 MultipleBindCount = 0;
    uint8 MultipleBindId = 0;
    CPatch *Next[4] = {};
    uint32 Edge[4] = {};
};

struct CPatchUVBasis
{
    CUV U;
    CUV V;
    CUV Origin;

    CUV mapUV(const CUV &point) const { return V * point.v + (U * point.u + Origin); }
};

/// Continues the tile coordinates of a patch across one of its edges: a point some way beyond the edge maps to the
/// point of the neighbour that lies as far inside it. Coordinates run from 0 to each patch's orders.
class CPatchUVLocator
{
public:
    const CPatch *CenterPatch = nullptr;
    uint32 CenterEdge = 0;
    /// 0 until built.
    uint32 NumPatchs = 0;
    CPatch *NeighborPatches[4] = {};
    CPatchUVBasis NeighborBases[4];
    /// Whether the tiles are as dense on both sides of the edge.
    bool SameEdgeOrder = true;

    /// `bindInfo` comes from CPatch::getBindNeighbor, for a bound edge.
    void build(const CPatch *centerPatch, uint32 centerEdge, const CPatchBindInfo &bindInfo);

    /// Which of the neighbours faces `point`.
    uint32 selectPatch(const CUV &point) const;
    void locateUV(const CUV &point, uint32 patch, CPatch *&patchOut, CUV &pointOut) const;
    /// Both of those in one step.
    const CPatch &locate(const CUV &point, CUV &pointOut) const;
};

} // namespace KV3D

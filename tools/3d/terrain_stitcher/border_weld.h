#pragma once

#include "quad_tree.h"
#include "wyx/3d/landscape/zone_info.h"
#include "wyx/misc/math/axis_box.h"

#include <cstdio>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace KV3D
{

/// Joins one zone to its neighbours, one after the other.
class CBorderWelder
{
public:
    /// Every step is written to `log`.
    CBorderWelder(CZoneInfo &center, float weldThreshold, std::FILE *log);

    /// Forgets how the neighbour and the centre were joined, then pairs their corners and binds their edges. `box` is
    /// the one stored with the neighbour, around which its vertices are filed; `slot` names the neighbour in the log.
    void weld(CZoneInfo &neighbour, const KVMISC::CAxisBoxExt &box, uint32 slot);

    /// Moves the corners that were paired to their mean.
    void averagePositions(std::span<CZoneInfo> neighbours);

    /// One text for each edge that could not be bound, because its neighbour's edge is bound to something else.
    const std::vector<std::string> &getConflicts() const { return _Conflicts; }

private:
    /// A neighbour's vertex, at the first corner that has it.
    struct CWeldableVertexInfos
    {
        uint16 BaseVertex = 0;
        uint32 Patch = 0;
        uint8 Corner = 0;
    };

    struct CNeighbour
    {
        CZoneInfo &Zone;
        uint32 Slot;
        CQuadTree<CWeldableVertexInfos> Vertices;
        std::set<uint16> PairedVertices;
    };

    struct CPatchEdge
    {
        uint16 Patch = 0;
        uint8 Edge = 0;
    };

    void unbindFromCenter(CNeighbour &neighbour);
    static void fileVertices(CNeighbour &neighbour, const KVMISC::CAxisBoxExt &box);
    /// The neighbour's nearest vertex, if one is near enough.
    std::optional<uint16> pairCorner(CNeighbour &neighbour, uint32 patch, uint32 corner);
    void weldEdge(CNeighbour &neighbour, CPatchEdge edge, uint16 firstVertex, uint16 secondVertex);
    std::optional<CPatchEdge> findPatchEdge(const CZoneInfo &zone, uint16 firstVertex, uint16 secondVertex) const;
    void bindEdges(CPatchEdge edge, CZoneInfo &neighbour, CPatchEdge otherEdge);
    void reportConflict(CPatchEdge edge, const CZoneInfo &neighbour, CPatchEdge otherEdge);

    CZoneInfo &_Center;
    float _Threshold;
    std::FILE *_Log;
    uint16 _WeldCount = 0;
    std::vector<std::string> _Conflicts;
};

} // namespace KV3D

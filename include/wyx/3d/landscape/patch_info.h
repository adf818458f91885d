#pragma once

#include "wyx/3d/landscape/bezier_control_net.h"
#include "wyx/3d/landscape/tile_element.h"

#include <vector>

namespace KV3D
{

class CTileBank;
class CZoneSymmetrisation;

/// The editable description of a patch, from which zones are built. Its grids run row by row, s first.
class CPatchInfo
{
public:
    /// What lies across one edge. Two bound edges run in opposite directions.
    struct CBindInfo
    {
        /// The kind of an edge that is one of the two or four facing a larger edge.
        static constexpr uint8 PartOfLargerEdge = 5;

        /// 0 for a free edge; 1, 2 or 4 neighbours, listed from the start of the edge; or PartOfLargerEdge.
        uint8 NPatchs = 0;
        uint16 ZoneId = 0;
        uint16 Next[4] = {};
        uint8 Edge[4] = {};

        bool hasValidKind() const { return NPatchs <= PartOfLargerEdge && NPatchs != 3; }
        /// The entries of Next and Edge that are in use.
        uint32 countNeighbors() const { return NPatchs == PartOfLargerEdge ? 1 : hasValidKind() ? NPatchs : 0; }

        bool operator==(const CBindInfo &) const = default;
        /// Entries not in use are written as zero.
        void serial(IStream &stream);
    };

    CBezierControlNet Patch;
    /// Tiles along each side: 2, 4, 8 or 16.
    uint8 OrderS = 0;
    uint8 OrderT = 0;
    /// What refinement takes for the patch's area; 0 to have it measured.
    float ErrorSize = 0;
    /// The zone's number for each corner.
    uint16 BaseVertices[4] = {};
    /// Quarter turns of the displacement maps.
    uint8 NoiseRotation = 0;
    /// OrderS x OrderT.
    std::vector<CTileElement> Tiles;
    /// (OrderS + 1) x (OrderT + 1).
    std::vector<CTileColor> TileColors;
    /// 4 OrderS x 4 OrderT. Any other count builds a black patch.
    std::vector<uint8> Lumels;
    /// (OrderS / 2 + 1) x (OrderT / 2 + 1). Any other count builds a patch without point lights.
    std::vector<CTileLightInfluence> TileLightInfluences;
    CBindInfo BindEdges[4];

    uint32 getOrderForEdge(uint32 edge) const { return edge & 1 ? OrderS : OrderT; }
    /// Tile number `position` along an edge, counted from the edge's first corner.
    void getEdgeTile(uint32 edge, sint32 position, sint32 &s, sint32 &t) const;

    /// Whether normals are blended across an edge, and around a corner.
    bool getSmoothFlag(uint32 edge) const { return (_SmoothFlags >> (edge & 3)) & 1; }
    void setSmoothFlag(uint32 edge, bool smooth);
    bool getCornerSmoothFlag(uint32 corner) const;
    void setCornerSmoothFlag(uint32 corner, bool smooth);

    /// The tile that touches that one from across the edge. This patch is number
    /// `patchId` of `patches`, and the bind is taken to be inside that zone. False when the edge is free or the tiles
    /// do not line up.
    bool getNeighborTile(uint32 patchId, uint32 edge, sint32 position, uint32 &patchOut, sint32 &sOut, sint32 &tOut,
                         const std::vector<CPatchInfo> &patches) const;

    /// Cancels `rotate` for a tile whose set keeps its orientation. False for a tile that belongs to no set.
    static bool getTileSymmetryRotate(const CTileBank &bank, uint32 tile, bool &symmetry, uint32 &rotate);
    /// Mirrors, then turns, one layer of a tile. A transition is replaced by the one that still fits its neighbours.
    static bool transformTile(const CTileBank &bank, uint32 &tile, uint32 &tileRotation, bool symmetry, uint32 rotate,
                              bool turned);
    /// The same for the quarter that a 256-pixel tile shows.
    static void transform256Case(const CTileBank &bank, uint8 &case256, uint32 tileRotation, bool symmetry,
                                 uint32 rotate, bool turned);

    /// Renumbers and repaints a zone for a mirror and `rotate` quarter turns. Moving the points is left to the caller.
    /// On failure some patches may have been changed already; none when a patch's tiles, or its colours for a mirror,
    /// do not fill its orders.
    static bool transform(std::vector<CPatchInfo> &patches, CZoneSymmetrisation &symmetrisation, const CTileBank &bank,
                          bool symmetry, uint32 rotate, float snapCell, float weldThreshold,
                          const CMatrix &toGridSpace);

private:
    uint8 _SmoothFlags = 0;
    uint8 _CornerSmoothFlag = 0;
};

} // namespace KV3D

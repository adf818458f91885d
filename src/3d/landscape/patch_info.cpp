/*
 * Keeps the smoothness of edges and corners as flags, and finds the tile that lies across an edge
 * of a patch. An edge may meet one patch, several smaller ones, or be itself a part of a larger
 * edge. getNeighborTile() settles which patch and which position along its edge is meant, and
 * getEdgeTile() turns that position into tile coordinates.
 */
#include "wyx/3d/landscape/patch_info.h"

#include "corner_flags.h"

#include <algorithm>

namespace KV3D
{

void CPatchInfo::setSmoothFlag(uint32 edge, bool smooth)
{
    setCornerFlag(_SmoothFlags, edge & 3, smooth);
}

bool CPatchInfo::getCornerSmoothFlag(uint32 corner) const
{
    return getCornerFlag(_CornerSmoothFlag, corner);
}

void CPatchInfo::setCornerSmoothFlag(uint32 corner, bool smooth)
{
    setCornerFlag(_CornerSmoothFlag, corner, smooth);
}

void CPatchInfo::getEdgeTile(uint32 edge, sint32 position, sint32 &s, sint32 &t) const
{
    // Positions run round the patch: edge 0 along t, edge 1 along s, then edges 2 and 3 back
    // against them.
    const sint32 columns[] = {0, position, OrderS - 1, OrderS - 1 - position};
    const sint32 rows[] = {position, OrderT - 1, OrderT - 1 - position, 0};
    s = columns[edge];
    t = rows[edge];
}

bool CPatchInfo::getNeighborTile(uint32 patchId, uint32 edge, sint32 position, uint32 &patchOut, sint32 &sOut,
                                 sint32 &tOut, const std::vector<CPatchInfo> &patches) const
{
    const uint32 length = getOrderForEdge(edge);
    kvassertAs(edge < 4, "edge<4");
    kvassertAs(uint32(position) < length, "(uint)position<length");
    if (edge >= 4 || uint32(position) >= length)
        return false;

    const CBindInfo &bind = BindEdges[edge];
    // Each neighbour along the edge gets an equal share of its tiles. No neighbours, or more of
    // them than tiles, gives 0, which must not reach the divisions below.
    const uint32 share = bind.countNeighbors() > 0 ? length / bind.countNeighbors() : 0;
    if (share == 0)
        return false;
    const uint32 entry = position / share;
    if (entry >= bind.countNeighbors() || bind.Next[entry] >= patches.size() || bind.Edge[entry] > 3)
        return false;
    const CPatchInfo &neighbor = patches[bind.Next[entry]];
    const uint32 neighborEdge = bind.Edge[entry];

    // Ours is piece number `part` of the `parts` along the neighbour's edge.
    const CBindInfo &back = neighbor.BindEdges[neighborEdge];
    const bool isPart = bind.NPatchs == CBindInfo::PartOfLargerEdge;
    const uint32 parts = isPart ? back.countNeighbors() : 1;
    // Both sides must have tiles of equal number along the shared stretch, or there is no single
    // tile opposite.
    if (neighbor.getOrderForEdge(neighborEdge) != share * parts)
        return false;
    const uint32 part = isPart ? std::find(back.Next, back.Next + parts, patchId) - back.Next : 0;
    kvassertAs(part != parts, "neighborPosition!=neighborEdgeCount");
    if (part == parts)
        return false;

    patchOut = bind.Next[entry];
    // The two edges run against each other, so the position is mirrored within our part. With a
    // share of 4 and part 1, position 1 becomes 4 * 2 - 1 - 1 = 6.
    neighbor.getEdgeTile(neighborEdge, share * (part + 1) - position % share - 1, sOut, tOut);
    return true;
}

} // namespace KV3D

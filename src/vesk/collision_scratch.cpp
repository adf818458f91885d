/*
 * Keeps the working lists of a collision query in one object, so that their storage can be used
 * again. Edges go into one shared pool and are chained by index, while surface counts sit in a
 * table by surface id, beside a list of the touched entries that makes a reset cheap.
 */
#include "wyx/vesk/collision_scratch.h"

#include <algorithm>

namespace KVVESK
{

bool CCrossedDoors::contains(uint32 key) const
{
    return std::ranges::find(_Doors, key, &CDoor::Key) != _Doors.end();
}

// The first crossing of a door fixes its direction. A later one passes only in that same
// direction, and leaves the record as it is.
bool CCrossedDoors::pass(uint32 key, bool entering)
{
    const auto door = std::ranges::find(_Doors, key, &CDoor::Key);
    if (door != _Doors.end())
        return door->Entering == entering;
    _Doors.push_back({key, entering});
    return true;
}

CCollisionScratch::CCollisionScratch() : IndexLut(MaxIdCount, NoIndex), SurfaceCounts(MaxIdCount)
{
    EdgeSpans.reserve(1024);
    CountedSurfaces.reserve(32);
    CandidateChains.reserve(128);
    Crossings.reserve(64);
    TouchedChains.reserve(64);
    Contacts.reserve(64);
    NearInstances.reserve(64);
    EdgeNodes.reserve(128);
}

uint32 CCollisionScratch::allocEdgeNodes(uint32 count)
{
    // Growing the pool can move its nodes, so chains hold indices and not pointers.
    const size_t first = EdgeNodes.size();
    EdgeNodes.resize(first + count);
    return uint32(first);
}

void CCollisionScratch::addEdge(CCandidateChain &chain, const CVec2 &start, const CVec2 &end)
{
    const uint32 index = allocEdgeNodes(1);
    edgeNode(index).setEnds(start, end);
    edgeNode(index).Next = chain.FirstEdge;
    chain.FirstEdge = index;
}

CSurfaceCount &CCollisionScratch::listSurface(uint16 surface)
{
    CSurfaceCount &entry = SurfaceCounts[surface];
    if (!entry.Listed)
        CountedSurfaces.push_back(surface);
    entry.Listed = true;
    return entry;
}

void CCollisionScratch::resetSurfaceCounts()
{
    for (const uint16 surface : CountedSurfaces)
        SurfaceCounts[surface] = {};
    CountedSurfaces.clear();
    OutsideCount = 0;
}

} // namespace KVVESK

#pragma once

#include "wyx/vesk/collision_records.h"

#include <vector>

namespace KVVESK
{

/// The doors that one move has passed, so that it does not turn back through them.
class CCrossedDoors
{
public:
    bool contains(uint32 key) const;
    /// Notes the passage. False when the door was already passed the other way.
    bool pass(uint32 key, bool entering);
    void clear() { _Doors.clear(); }

private:
    struct CDoor
    {
        uint32 Key;
        bool Entering;
    };

    std::vector<CDoor> _Doors;
};

/// The working tables of the queries, kept so that a query allocates nothing. It serves one query at a time.
class CCollisionScratch
{
public:
    CCollisionScratch();

    /// By id, the place of an object in the list being made. Each user leaves every slot at NoIndex.
    std::vector<uint16> IndexLut;
    std::vector<CEdgeSpan> EdgeSpans;
    std::vector<uint16> OuterEdgeHits;

    /// By surface; all zero between queries.
    std::vector<CSurfaceCount> SurfaceCounts;
    uint8 OutsideCount = 0;
    std::vector<uint16> CountedSurfaces;
    std::vector<CSurfaceCandidate> SurfaceCandidates;

    std::vector<CCandidateChain> CandidateChains;
    std::vector<CCrossingDesc> Crossings;
    std::vector<CTouchedChain> TouchedChains;
    std::vector<CContactDesc> Contacts;
    std::vector<sint32> NearInstances;

    /// The move for which the candidate chains were gathered.
    CSurfaceRef LastMoveSurface;
    CVector LastMoveStart;
    CVector LastMoveDelta;
    bool LastMoveValid = false;
    /// The state of the world that the chains were gathered from; a change of its instances, links or loaded
    /// retrievers leaves them out of date.
    uint64 LastMoveWorld = 0;

    std::vector<CLinkedEdge> EdgeNodes;

    /// Of the point that doMove follows, and of the body being swept.
    CCrossedDoors CrossedDoors;
    CCrossedDoors SweptDoors;

    void resetEdgeNodes() { EdgeNodes.clear(); }
    /// Returns the index of the first new edge.
    uint32 allocEdgeNodes(uint32 count);
    CLinkedEdge &edgeNode(uint32 index) { return EdgeNodes[index]; }

    /// Puts a new edge at the head of the chain's list.
    void addEdge(CCandidateChain &chain, const CVec2 &start, const CVec2 &end);

    /// The entry of `surface`, which this lists in `CountedSurfaces`.
    CSurfaceCount &listSurface(uint16 surface);
    /// Zeroes the listed entries and `OutsideCount`.
    void resetSurfaceCounts();
};

} // namespace KVVESK

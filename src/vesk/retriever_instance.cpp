/*
 * Places a retriever in the world by an origin and a number of quarter turns, and answers position
 * queries through it. make or a stream read sets the placement; queries then turn world positions
 * into local ones, ask the retriever that the caller passes in, and leave their results in the
 * shared scratch. The instance keeps only the retriever's number, so the caller must supply the
 * matching retriever. Landscape and interior retrievers differ in how the ground height is found.
 */
#include "wyx/vesk/retriever_instance.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/stream.h"
#include "wyx/vesk/boxes.h"
#include "wyx/vesk/collision_scratch.h"

#include <cmath>
#include <optional>

namespace KVVESK
{

namespace
{

constexpr uint8 OrientationCount = 4;

/// Counter-clockwise about z.
CDoubleVector turn(const CDoubleVector &v, uint32 quarterTurns)
{
    // The remainder makes four turns equal none, which getLocalPosition relies on when the
    // orientation is 0.
    switch (quarterTurns % OrientationCount)
    {
    case 1:
        // Subtracting from 0 turns a zero coordinate into +0, where a minus sign would give -0.
        return {0 - v.y, v.x, v.z};
    case 2:
        return {0 - v.x, 0 - v.y, v.z};
    case 3:
        return {v.y, 0 - v.x, v.z};
    default:
        return v;
    }
}

/// The height by which a surface that holds the point competes with the others; none where it has no ground.
std::optional<float> getCandidateHeight(const CLocalRetriever &retriever, CLocalRetriever::TType kind,
                                        CSurfacePosition position)
{
    switch (kind)
    {
    case CLocalRetriever::Landscape:
        return retriever.getSurface(position.Surface).getBandHeight();
    case CLocalRetriever::Interior:
    {
        bool snapped = false;
        // `position` is a copy, so snapping it here does not move the caller's point.
        retriever.snapToInteriorGround(position, snapped);
        return snapped ? std::optional(position.Estimation.z) : std::nullopt;
    }
    }
    kverror("Unknown instance type %d !!", kind);
    return std::nullopt;
}

} // namespace

void CRetrieverInstance::reset()
{
    *this = {};
}

void CRetrieverInstance::make(sint32 instanceId, uint32 retrieverId, const CLocalRetriever &retriever,
                              uint8 orientation, const CVector &origin)
{
    // An instance must have both ids at -1 before it is made; reset comes first when one is
    // reused.
    if (_InstanceId != -1 || _RetrieverId != -1)
    {
        kvwarning("in call to KVVESK::CRetrieverInstance::make");
        kvwarning("_InstanceId=%d _RetrieverId=%d _Orientation=%d", _InstanceId, _RetrieverId, _Orientation);
        kvwarning("instanceId=%d retrieverId=%d orientation=%d", instanceId, retrieverId, orientation);
        kverror("Retriever instance %d has already been set", _InstanceId);
    }

    _InstanceId = instanceId;
    _RetrieverId = sint32(retrieverId);
    // An orientation of 5 becomes 1.
    _Orientation = orientation % OrientationCount;
    _Origin = origin;

    _Box = moveBox(retriever.getBox(), origin);
    // An odd number of quarter turns swaps the extents along x and y: half sizes 3 and 5 become 5
    // and 3.
    if (const CVector half = _Box.getHalfSize(); _Orientation % 2 != 0)
        _Box.setHalfSize({half.y, half.x, half.z});

    initLinks(retriever);
    // Needs the origin and orientation set above, as it converts the surface centres to world
    // positions.
    initNodeInfo(retriever);
}

void CRetrieverInstance::initNodeInfo(const CLocalRetriever &retriever)
{
    _NodeInfo.clear();
    // One node per surface in the same order, so a surface number indexes the nodes directly.
    for (const CRetrieverSurface &surface : retriever.getSurfaces())
        _NodeInfo.push_back({.Position = CVec2(getGlobalPosition(surface.Center))});
    _NodeCount = uint16(_NodeInfo.size());
}

CPathNodeInfo &CRetrieverInstance::getNodeInfo(uint32 surface, const CLocalRetriever &retriever)
{
    // The nodes are not stored in the stream, so after a read they are built here on first use.
    // `surface` must be one of the retriever's surfaces.
    if (_NodeInfo.size() != retriever.getSurfaces().size())
        initNodeInfo(retriever);
    return _NodeInfo[surface];
}

void CRetrieverInstance::serial(IStream &stream)
{
    // Clears fields that the stream may not bring, such as the kind and the edge quad before
    // version 1.
    if (stream.isReading())
        reset();

    const uint32 version = stream.serialClassVersion(1);
    stream.serial(_InstanceId, _RetrieverId, _Orientation, _Origin, _Neighbours, _BorderLinks, _Box, _NodeCount);
    if (version >= 1)
        stream.serial(_Kind, _EdgeQuad);
    // Any kind other than interior is treated as landscape from here on.
    if (!isInterior())
        _Kind = CLocalRetriever::Landscape;
}

uint8 CRetrieverInstance::getCheckedOrientation(const char *transform) const
{
    // A stream read stores the orientation unreduced, so a value of 4 or more can arrive here. It
    // is reported and treated as no turn.
    if (_Orientation < OrientationCount)
        return _Orientation;
    kvwarning("in KVVESK::CRetrieverInstance::%s()", transform);
    kverror("unexpected orientation value (%d)", _Orientation);
    return 0;
}

CVector CRetrieverInstance::getLocalPosition(const CDoubleVector &world) const
{
    // Undoes toWorld in the opposite order, subtracting the origin while still in double
    // precision. With origin (10, 0) and orientation 1, the local point (2, 0) lies at (10, 2) in
    // the world; less the origin that is (0, 2), and three more turns give (2, 0).
    return turn(world - _Origin, OrientationCount - getCheckedOrientation("getLocalPosition")).toVector();
}

CDoubleVector CRetrieverInstance::toWorld(const CVector &local, const char *transform) const
{
    return turn(local, getCheckedOrientation(transform)) + _Origin;
}

CVector CRetrieverInstance::getGlobalPosition(const CVector &local) const
{
    return toWorld(local, "getGlobalPosition").toVector();
}

CDoubleVector CRetrieverInstance::getDoubleGlobalPosition(const CVector &local) const
{
    return toWorld(local, "getDoubleGlobalPosition");
}

void CRetrieverInstance::retrievePosition(const CDoubleVector &world, const CLocalRetriever &retriever,
                                          CCollisionScratch &scratch, bool gapKey) const
{
    CVector local = getLocalPosition(world);
    roundDownTo1024(local);

    // Lists in the scratch the surfaces whose boundaries were met, each with a count that tells
    // whether the point is inside.
    retriever.countSurfaceCrossings(local.x, local.y, scratch);
    for (const uint16 surface : scratch.CountedSurfaces)
    {
        const CSurfaceCount &found = scratch.SurfaceCounts[surface];
        if (found.isInside())
        {
            if (const std::optional<float> height = getCandidateHeight(retriever, _Kind, {surface, local}))
            {
                // For a point at height 8 over grounds at 5 and 9, the keys are the gaps 3 and 1
                // with `gapKey`, and otherwise the heights 5 and 9.
                const float key = gapKey ? std::abs(local.z - *height) : *height;
                scratch.SurfaceCandidates.push_back({surface, uint16(_InstanceId), key, found.OnEdge});
            }
        }
        else if (found.Count != 0)
        {
            // A surface that does not hold the point should come out at 0, its boundaries
            // cancelling out.
            kvwarning("VESK: unexpected surface (%d) count (%d) at instance %d (pos=(%f,%f,%f))", surface, found.Count,
                      _InstanceId, world.x, world.y, world.z);
        }
    }
    // countSurfaceCrossings leaves the counts alone for a retriever that is not loaded, so counts
    // left here would pass for those of the next instance.
    scratch.resetSurfaceCounts();
}

void CRetrieverInstance::snap(CSurfacePosition &position, const CLocalRetriever &retriever) const
{
    if (_Kind == CLocalRetriever::Landscape)
        position.Estimation.z = retriever.getHeight(position);
    else if (isInterior())
        snapToInteriorGround(position, retriever);
    else
        kvwarning("VESK: unknown instance (%d) type %d", _InstanceId, _Kind);
}

void CRetrieverInstance::snapToInteriorGround(CSurfacePosition &position, const CLocalRetriever &retriever) const
{
    // The flag is dropped, so the caller does not learn whether ground was found.
    bool snapped = false;
    retriever.snapToInteriorGround(position, snapped);
}

void CRetrieverInstance::collectOuterCandidateChains(CCollisionScratch &scratch, const CAxisBox &box,
                                                     const CVec2 &translation, const CLocalRetriever &retriever) const
{
    const std::vector<COuterEdge> &edges = retriever.getOuterEdgeMesh().getEdges();
    _EdgeQuad.selectEntries(box, scratch);
    for (const uint16 hit : scratch.OuterEdgeHits)
    {
        // The entries and the edges come from different files.
        const COuterEdgeEntry entry = _EdgeQuad.getEdgeEntry(hit);
        // An edge runs from its own start to that of the next entry, so both must exist. With 4
        // entries, edge 3 is skipped.
        if (!isIndexOf(entry.OuterEdge + 1, edges))
            continue;

        CCandidateChain &chain = scratch.CandidateChains.emplace_back();
        chain.LeftSurface = entry.Interior;
        chain.RightSurface = entry.Exterior;
        // Here the id is an outer edge number rather than a chain number, which the OuterEdge flag
        // tells apart.
        chain.ChainId = entry.OuterEdge;
        chain.OuterEdge = true;
        scratch.addEdge(chain, CVec2(edges[entry.OuterEdge].Start) + translation,
                        CVec2(edges[entry.OuterEdge + 1].Start) + translation);
    }
}

} // namespace KVVESK

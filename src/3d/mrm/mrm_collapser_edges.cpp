/*
 * Runs the reduction: takes the cheapest live edge from the queue, merges `V1` into `V0`, and
 * prices the edges around `V0` again. Each side of a face has its own queue entry, known by a
 * sequence number that also indexes `_DeadEntries` and `_EntryFaces`, so entries die by a flag and
 * leave the queue later. One collapse passes its data through shared scratch arrays: `gatherFaces`
 * fills the face lists, the wedge steps read them for one attribute at a time, and the faces are
 * rewired last, since the earlier steps find corners by the old vertex numbers.
 */
#include "mrm_collapser.h"
#include "wyx/3d/mrm/mrm_skin_weights.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/exception.h"

#include <algorithm>

using KVMISC::Exception;

namespace KV3D
{

namespace
{

// Gives `a` at 0 and `b` at 1; the callers pass the value of `V0` first.
template <class T>
T interpolate(const T &a, const T &b, float t)
{
    return a * (1 - t) + b * t;
}

bool contains(const std::vector<sint32> &list, sint32 value)
{
    return std::ranges::find(list, value) != list.end();
}

} // namespace

void CMRMCollapser::insertFaceEdges(sint32 face)
{
    for (uint32 edge = 0; edge < 3; ++edge)
        pushEdgeEntry(face, edge);
}

// Sides without an entry stay out of the queue. The count goes down here because `pushEdgeEntry`
// raises it again, while it marks the old entry dead itself.
void CMRMCollapser::refreshFaceEdges(sint32 face)
{
    for (uint32 edge = 0; edge < 3; ++edge)
    {
        if (_TmpFaces[face].Entries[edge] != NoEntry)
        {
            --_LiveEntries;
            pushEdgeEntry(face, edge);
        }
    }
}

void CMRMCollapser::removeFaceEdge(sint32 face, uint32 edge)
{
    if (uint32 &entry = _TmpFaces[face].Entries[edge]; entry != NoEntry)
    {
        _DeadEntries[entry] = true;
        entry = NoEntry;
        --_LiveEntries;
    }
}

void CMRMCollapser::pushEdgeEntry(sint32 face, uint32 edge)
{
    const float cost = computeCollapseCost(getEdge(face, edge));
    // Checked before the increment, which would otherwise wrap round to `NoEntry` and break the
    // match between numbers and array positions.
    if (_LastSequence == MaxSequence)
        throw Exception("The mesh is too large to reduce: its edges were costed more than %u times", MaxSequence);
    uint32 &entry = _TmpFaces[face].Entries[edge];
    // For a side that had no entry this marks number 0, which is dead from the start, so no test
    // is needed.
    _DeadEntries[entry] = true;
    entry = ++_LastSequence;
    // Both arrays begin with an element for `NoEntry`, so what is appended here lands exactly at
    // index `_LastSequence`.
    _DeadEntries.push_back(false);
    _EntryFaces.push_back(face);
    ++_LiveEntries;
    _CollapseQueue.push({cost, _LastSequence});
}

// On true, the top of the queue is a live entry that the caller may use. With 1000 live entries,
// compaction starts above 3024 queued ones. When the heap runs empty, `refill` brings in entries
// that were set aside, and the search goes on until it has none left.
bool CMRMCollapser::dropDeadEntries()
{
    // Dead entries would otherwise pile up, a few dozen for each collapse.
    if (_CollapseQueue.size() > 2 * _LiveEntries + 1024)
        compactQueue();
    const auto isDead = [this](const CMRMCollapseQueue::CEntry &entry) { return bool(_DeadEntries[entry.Sequence]); };
    do
    {
        while (!_CollapseQueue.empty())
        {
            if (!isDead(_CollapseQueue.top()))
                return true;
            _CollapseQueue.pop();
        }
    } while (_CollapseQueue.refill(isDead));
    return false;
}

void CMRMCollapser::compactQueue()
{
    _CollapseQueue.eraseIf([this](const CMRMCollapseQueue::CEntry &entry) { return _DeadEntries[entry.Sequence]; });
}

inline void CMRMCollapser::prefetchRing(const CMRMEdgeKey &edge) const
{
    constexpr size_t WedgesPerLine = 64 / sizeof(sint32);
    const size_t wedgesPerFace = 3 * size_t(_NumAttributes);
    for (const sint32 vertex : {edge.V0, edge.V1})
    {
        for (const sint32 face : _TmpVertices[size_t(vertex)].FaceRefs)
        {
            for (const sint32 corner : _FaceVertices[size_t(face)])
            {
                __builtin_prefetch(&_TmpVertices[size_t(corner)]);
                __builtin_prefetch(&_Positions[size_t(corner)]);
            }
            // A line apart at most, the first wedge of each step and the last wedge ask for every line of the face.
            const sint32 *wedges = _FaceWedges.data() + size_t(face) * wedgesPerFace;
            for (size_t wedge = 0; wedge < wedgesPerFace; wedge += WedgesPerLine)
                __builtin_prefetch(wedges + wedge);
            // Without attributes a face has no last wedge to ask for.
            if (wedgesPerFace > 0)
                __builtin_prefetch(wedges + wedgesPerFace - 1);
        }
    }
}

inline void CMRMCollapser::prefetchEndWedges(sint32 face, uint32 side) const
{
    for (sint32 attribute = 0; attribute < _NumAttributes; ++attribute)
        for (const uint32 corner : {side, (side + 1) % 3})
            __builtin_prefetch(&_TmpAttributes[attribute][size_t(wedgeAt(face, sint32(corner), attribute))]);
}

// A collapse can delete several faces, so the count may end below `wantedFaces`: from 101 with 100
// wanted, deleting two leaves 99.
void CMRMCollapser::collapseEdges(sint64 wantedFaces)
{
    auto numFaces = sint64(_TmpFaces.size());
    while (numFaces > wantedFaces && dropDeadEntries())
    {
        // The entry is not popped here. It dies when its side is removed, either below or with the
        // face in `deleteEdgeFaces`, and the next `dropDeadEntries` takes it off.
        const uint32 sequence = _CollapseQueue.top().Sequence;
        const sint32 face = _EntryFaces[sequence];
        const std::array<uint32, 3> &entries = _TmpFaces[face].Entries;
        const auto side = uint32(std::ranges::find(entries, sequence) - entries.begin());
        kvassert(side < 3);
        // A copy of the two vertex numbers, as the collapse rewrites the corners they come from.
        const CMRMEdgeKey edge = getEdge(face, side);
        // Earlier collapses can bring both ends of a side onto one vertex; nothing is left to
        // merge there.
        if (edge.V0 == edge.V1)
        {
            removeFaceEdge(face, side);
            continue;
        }

        // A large mesh no longer holds in the cache what the collapse reads at random; asked for first, the lines of
        // the ends' values and of the ring arrive while the edge itself is collapsed.
        prefetchEndWedges(face, side);
        prefetchRing(edge);
        numFaces -= collapseEdge(edge);
        // Has to come before the refresh, or the new costs would use spreads measured on the old
        // positions.
        ++_ShapeStamp;
        // Costs further out change too, but not by enough to be worth the time.
        for (const sint32 face : _TmpVertices[edge.V0].FaceRefs)
            refreshFaceEdges(face);
    }
}

// The order matters. The interpolation is chosen while both ends are intact, values are blended
// before any is overwritten, and the deleted faces leave both lists before the lists are joined.
// Smoothness is measured last, on the rewired faces, as `measureShape` does not renew it for a
// vertex already measured.
sint32 CMRMCollapser::collapseEdge(const CMRMEdgeKey &edge)
{
    const float t = chooseInterpolation(edge);
    mergeVertices(edge, t);
    gatherFaces(edge);
    for (sint32 attribute = 0; attribute < _NumAttributes; ++attribute)
    {
        interpolateWedges(attribute, edge, t);
        countWedgeUses(attribute, edge);
        mergeWedges(attribute, edge);
    }
    deleteEdgeFaces(edge);
    reconnectNeighbours(edge);
    _TmpVertices[edge.V0].Shape.Smooth = isVertexSmooth(edge.V0);
    return sint32(_EdgeFaces.size());
}

// `V0` survives whatever `t` is; `t` only says how much of its data comes from `V1`.
void CMRMCollapser::mergeVertices(const CMRMEdgeKey &edge, float t)
{
    _Positions[edge.V0] = interpolate(_Positions[edge.V0], _Positions[edge.V1], t);
    CVector *keptShapes = _BlendPositions.data() + size_t(edge.V0) * _NumBlendShapes;
    const CVector *removedShapes = _BlendPositions.data() + size_t(edge.V1) * _NumBlendShapes;
    for (size_t shape = 0; shape < _NumBlendShapes; ++shape)
        keptShapes[shape] = interpolate(keptShapes[shape], removedShapes[shape], t);
    if (_Skinned)
        _Skins[edge.V0] = collapseSkinWeight(_Skins[edge.V0], _Skins[edge.V1], t, _SkinReductionMode);
    // At 0.5 neither end is on an interface, so the copy matters only at 1, where the vertex takes
    // over the place of `V1`.
    if (_Sewing && t >= 0.5f)
        _SewingLinks[edge.V0] = _SewingLinks[edge.V1];
    _VertexTargets[size_t(edge.V1)] = edge.V0;
}

void CMRMCollapser::gatherFaces(const CMRMEdgeKey &edge)
{
    for (const sint32 vertex : {edge.V0, edge.V1})
        _TmpVertices[vertex].FaceRefs.eraseIf([this](sint32 face) { return _FaceDeleted[face] != 0; });

    const CMRMFaceList &keptFaces = _TmpVertices[edge.V0].FaceRefs;
    _Neighbours.assign(keptFaces.begin(), keptFaces.end());
    _EdgeFaces.clear();
    // A face with both ends is in both lists, so looking through the faces of `V0` finds them all.
    for (const sint32 face : _Neighbours)
        if (hasCorner(face, edge.V1))
            _EdgeFaces.push_back(face);
    // Faces on the edge are already gathered. Adding them again would make `countWedgeUses` count
    // them twice but subtract them once.
    for (const sint32 face : _TmpVertices[edge.V1].FaceRefs)
        if (!contains(_Neighbours, face))
            _Neighbours.push_back(face);
}

// Blends into scratch arrays because faces on the edge can share wedges. With values 0 and 1 at a
// `t` of 0.5, writing in place would give 0.5 for the first face, and the second would then blend
// 0.5 with 1 into 0.75.
void CMRMCollapser::interpolateWedges(sint32 attribute, const CMRMEdgeKey &edge, float t)
{
    const std::vector<TMRMAttribute> &blendValues = _BlendValues[attribute];
    _MergedValues.resize(_EdgeFaces.size());
    _MergedBlendValues.resize(_EdgeFaces.size() * _NumBlendShapes);
    for (size_t position = 0; position < _EdgeFaces.size(); ++position)
    {
        const sint32 face = _EdgeFaces[position];
        const auto kept = size_t(getWedge(face, attribute, edge.V0));
        const auto removed = size_t(getWedge(face, attribute, edge.V1));
        _MergedValues[position] =
            interpolate(_TmpAttributes[attribute][kept].Value, _TmpAttributes[attribute][removed].Value, t);
        for (size_t shape = 0; shape < _NumBlendShapes; ++shape)
            _MergedBlendValues[position * _NumBlendShapes + shape] = interpolate(
                blendValues[kept * _NumBlendShapes + shape], blendValues[removed * _NumBlendShapes + shape], t);
    }
}

// Lists each wedge at either end once and counts its users. If six faces use a wedge and two of
// them are on the edge, `FaceCount` is 4 and `SourceEdgeFace` is the position of the later of the
// two. Looking at `_Neighbours` is enough, as a value belongs to one vertex.
void CMRMCollapser::countWedgeUses(sint32 attribute, const CMRMEdgeKey &edge)
{
    _EdgeWedges.clear();
    for (const sint32 face : _Neighbours)
        for (const sint32 vertex : {edge.V0, edge.V1})
            if (const sint32 wedge = getWedge(face, attribute, vertex); wedge >= 0 && !contains(_EdgeWedges, wedge))
                _EdgeWedges.push_back(wedge);

    for (const sint32 index : _EdgeWedges)
    {
        const auto usesWedge = [&](sint32 face)
        {
            return wedgeAt(face, 0, attribute) == index || wedgeAt(face, 1, attribute) == index ||
                   wedgeAt(face, 2, attribute) == index;
        };

        CMRMAttributeBuild &wedge = _TmpAttributes[attribute][index];
        wedge.FaceCount = sint32(std::ranges::count_if(_Neighbours, usesWedge));
        wedge.SourceEdgeFace = None;
        for (size_t position = 0; position < _EdgeFaces.size(); ++position)
        {
            if (usesWedge(_EdgeFaces[position]))
            {
                --wedge.FaceCount;
                wedge.SourceEdgeFace = sint32(position);
            }
        }
    }
}

/// Each deleted face merges its own pair of wedges, so the two sides of a seam stay apart.
void CMRMCollapser::mergeWedges(sint32 attribute, const CMRMEdgeKey &edge)
{
    for (const sint32 index : _EdgeWedges)
    {
        CMRMAttributeBuild &wedge = _TmpAttributes[attribute][index];
        // No deleted face uses this wedge, so there is no pair to merge it with, and it keeps its
        // value.
        if (wedge.SourceEdgeFace == None)
            continue;
        if (wedge.FaceCount == 0)
        {
            _WedgeTargets[attribute][index] = Unused;
            continue;
        }

        const sint32 source = _EdgeFaces[size_t(wedge.SourceEdgeFace)];
        const auto merged = size_t(wedge.SourceEdgeFace);
        wedge.Value = _MergedValues[merged];
        std::copy_n(_MergedBlendValues.begin() + ptrdiff_t(merged * _NumBlendShapes), _NumBlendShapes,
                    _BlendValues[attribute].begin() + ptrdiff_t(size_t(index) * _NumBlendShapes));
        // The wedges at both ends now hold the same merged value, so the one at `V1` can give way
        // to the one at `V0`.
        if (index == getWedge(source, attribute, edge.V1) && faceWedgesStillShared(source, attribute, edge))
            _WedgeTargets[attribute][index] = getWedge(source, attribute, edge.V0);
    }
}

// If only deleted faces used the wedge at `V0`, it becomes `Unused`, and the one at `V1` must live
// on with the merged value instead of pointing at it.
bool CMRMCollapser::faceWedgesStillShared(sint32 face, sint32 attribute, const CMRMEdgeKey &edge) const
{
    const std::vector<CMRMAttributeBuild> &wedges = _TmpAttributes[attribute];
    return wedges[getWedge(face, attribute, edge.V0)].FaceCount > 0 &&
           wedges[getWedge(face, attribute, edge.V1)].FaceCount > 0;
}

// The third vertex of each face keeps it listed for now; `gatherFaces` filters it out by
// `_FaceDeleted` when that vertex is next at an end of a collapse.
void CMRMCollapser::deleteEdgeFaces(const CMRMEdgeKey &edge)
{
    for (const sint32 face : _EdgeFaces)
    {
        _FaceDeleted[face] = true;
        for (uint32 side = 0; side < 3; ++side)
            removeFaceEdge(face, side);
        _TmpVertices[edge.V0].FaceRefs.erase(face);
        _TmpVertices[edge.V1].FaceRefs.erase(face);
    }
}

// Also moves the corners of the faces just deleted, which are still among `_Neighbours`.
void CMRMCollapser::reconnectNeighbours(const CMRMEdgeKey &edge)
{
    for (const sint32 face : _Neighbours)
    {
        std::array<sint32, 3> &vertices = _FaceVertices[face];
        for (sint32 corner = 0; corner < 3; ++corner)
        {
            // A collapse gives targets only to wedges of its removed end, and a value belongs to one vertex: the
            // corners on other vertices hold no collapsed wedge.
            if (vertices[corner] != edge.V1)
                continue;
            vertices[corner] = edge.V0;
            for (sint32 attribute = 0; attribute < _NumAttributes; ++attribute)
            {
                sint32 &wedge = wedgeAt(face, corner, attribute);
                // The uniformity tests compare wedge numbers, not values, so two merged wedges
                // left under different numbers would look like a seam.
                wedge = resolveCollapsedWedge(attribute, wedge);
            }
        }
    }

    // The faces that were in both lists are gone from both by now, so joining them lists no face
    // twice.
    _TmpVertices[edge.V0].FaceRefs.append(_TmpVertices[edge.V1].FaceRefs);
}

} // namespace KV3D

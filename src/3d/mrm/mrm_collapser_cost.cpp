/*
 * Prices the collapse of an edge and picks where the merged vertex lands. A price starts as the
 * edge's length times the bend of the faces around both ends, rises where a seam would suffer, and
 * is last scaled or replaced by what the sewing meshes ask for. The shape of each end is cached
 * under `_ShapeStamp`, so the stamp has to move on before edges are priced again after a collapse.
 * `chooseInterpolation` reads the same cache without refreshing it, and so needs an edge that was
 * priced before.
 */
#include "mrm_collapser.h"
#include "wyx/misc/log/debug.h"

#include <algorithm>
#include <limits>

namespace KV3D
{

namespace
{

/// Keeps the length of an edge in its cost where the surface is flat.
constexpr float MinNormalSpread = 0.01f;
constexpr float SeamPenalty = 4;
constexpr float BetweenInterfacesPenalty = 10000;

} // namespace

// Two smooth ends on flat ground, 2 apart, cost 2 * 0.01 = 0.02; the same edge between two ends
// that are not smooth costs 0.08 once the seam penalty applies.
float CMRMCollapser::computeCollapseCost(const CMRMEdgeKey &edge)
{
    const CVertexShape &shape0 = shapeOf(edge.V0);
    const CVertexShape &shape1 = shapeOf(edge.V1);
    float cost = (_Positions[edge.V0] - _Positions[edge.V1]).norm();
    cost *= std::max(shape0.NormalSpread + shape1.NormalSpread, MinNormalSpread);

    // Such an edge joins two seams without following one, or holds up a face that is an island of its own.
    if (!shape0.Smooth && !shape1.Smooth && (isEdgeUniform(edge) || touchesIsolatedFace(edge)))
        cost *= SeamPenalty;

    return applySewingCost(edge, cost);
}

void CMRMCollapser::measureShape(sint32 vertex, CVertexShape &shape) const
{
    if (shape.Stamp == NeverMeasured)
        shape.Smooth = isVertexSmooth(vertex);
    shape.NormalSpread = computeNormalSpread(vertex);
    shape.Stamp = _ShapeStamp;
}

float CMRMCollapser::applySewingCost(const CMRMEdgeKey &edge, float cost) const
{
    const CMesh::CSewingLink &link0 = sewingLinkOf(edge.V0);
    const CMesh::CSewingLink &link1 = sewingLinkOf(edge.V1);
    // A negative index marks a vertex on no interface. One such end is enough for the edge to be
    // priced by shape alone.
    if (link0.InterfaceIndex < 0 || link1.InterfaceIndex < 0)
        return cost;
    if (link0.InterfaceIndex != link1.InterfaceIndex)
        return cost * BetweenInterfacesPenalty;

    const CMRMSewingMesh &sewing = _SewingMeshList[link0.InterfaceIndex];
    sint32 removed = None;
    // With 5 listed edges, ranks 0 to 4 become costs -5 to -1. An edge of the interface that is
    // not listed gets the largest finite float: it sorts last, but stays in the queue as an
    // ordinary entry.
    const sint32 rank =
        sewing.mustCollapseEdge(_CurrentLod, {link0.InterfaceVertexIndex, link1.InterfaceVertexIndex}, removed);
    // Negative costs put the listed edges before all others, in their own order.
    return rank < 0 ? std::numeric_limits<float>::max() : float(rank - sewing.getNumCollapseEdge(_CurrentLod));
}

/// Where the merged vertex goes, from `V0` at 0 to `V1` at 1. One on an interface, a border or a seam keeps its place.
float CMRMCollapser::chooseInterpolation(const CMRMEdgeKey &edge)
{
    const CMesh::CSewingLink &link0 = sewingLinkOf(edge.V0);
    const CMesh::CSewingLink &link1 = sewingLinkOf(edge.V1);
    // Inside one interface the sewing mesh names the vertex to remove. If that is the one of `V0`,
    // the result is 1, and `mergeVertices` then gives the record of `V0`, which survives in either
    // case, the place and the link of `V1`.
    if (link0.InterfaceIndex >= 0 && link0.InterfaceIndex == link1.InterfaceIndex)
    {
        sint32 removed = None;
        const sint32 rank = _SewingMeshList[link0.InterfaceIndex].mustCollapseEdge(
            _CurrentLod, {link0.InterfaceVertexIndex, link1.InterfaceVertexIndex}, removed);
        return rank >= 0 && removed == link0.InterfaceVertexIndex ? 1 : 0;
    }
    // The end on an interface wins over one that is on none; between two different interfaces,
    // `V0` keeps its place.
    if (link0.InterfaceIndex >= 0 || link1.InterfaceIndex >= 0)
        return link0.InterfaceIndex < 0 ? 1 : 0;

    // The interior end moves onto the border one. If both are alike, smoothness decides in the
    // same way, and two equal ends meet in the middle.
    if (const bool interior = isVertexInterior(edge.V0); interior != isVertexInterior(edge.V1))
        return interior ? 1 : 0;
    // Both ends were measured when their edge was first costed.
    const CVertexShape &shape0 = _TmpVertices[edge.V0].Shape;
    const CVertexShape &shape1 = _TmpVertices[edge.V1].Shape;
    kvassert(shape0.Stamp != NeverMeasured && shape1.Stamp != NeverMeasured);
    if (const bool smooth = shape0.Smooth; smooth != shape1.Smooth)
        return smooth ? 1 : 0;
    return 0.5f;
}

// Averages 1 minus the cosine between the first face's normal and each other one: 0 when all are
// parallel. With three faces, the second parallel to the first and the third at a right angle to
// it, the spread is (0 + 1) / 2 = 0.5.
float CMRMCollapser::computeNormalSpread(sint32 vertex) const
{
    const CMRMFaceList &faces = _TmpVertices[vertex].FaceRefs;
    if (faces.size() < 2)
        return 0;

    const auto normalOf = [this](sint32 face)
    {
        const auto &[a, b, c] = _FaceVertices[face];
        const CVector &origin = _Positions[a];
        return (_Positions[b] - origin).cross(_Positions[c] - origin).normalized();
    };

    const CVector first = normalOf(faces[0]);
    float spread = 0;
    for (size_t index = 1; index < faces.size(); ++index)
        spread += 1 - first.dot(normalOf(faces[index]));
    return spread / float(faces.size() - 1);
}

// Comparing each face with the one before is enough, as equality carries along the chain. A single
// face, or a mesh without attributes, counts as uniform.
bool CMRMCollapser::isVertexWedgeUniform(sint32 vertex) const
{
    sint32 previousFace = None;
    sint32 previousCorner = None;
    for (const sint32 face : _TmpVertices[vertex].FaceRefs)
    {
        const sint32 corner = cornerOn(face, vertex);
        if (previousCorner != None)
        {
            if (corner == None)
                return false;
            for (sint32 attribute = 0; attribute < _NumAttributes; ++attribute)
                if (wedgeAt(face, corner, attribute) != wedgeAt(previousFace, previousCorner, attribute))
                    return false;
        }
        previousFace = face;
        previousCorner = corner;
    }
    return true;
}

bool CMRMCollapser::isVertexMaterialUniform(sint32 vertex) const
{
    if (_OneMaterial)
        return true;
    const CMRMFaceList &faces = _TmpVertices[vertex].FaceRefs;
    // `faces[0]` is read only inside the predicate, so an empty list gives true without touching
    // it.
    return std::ranges::all_of(faces, [&](sint32 face) { return _FaceMaterials[face] == _FaceMaterials[faces[0]]; });
}

bool CMRMCollapser::isVertexSmooth(sint32 vertex) const
{
    return isVertexWedgeUniform(vertex) && isVertexMaterialUniform(vertex);
}

// Each face adds its two other corners, so a far end listed once lies on a border edge. A closed
// fan around a, b, c gives a, b, b, c, c, a, and each appears twice; an open one gives a, b, b, c,
// where a and c appear once. Overwrites `_FarEnds`.
bool CMRMCollapser::isVertexInterior(sint32 vertex)
{
    std::vector<sint32> &farEnds = _FarEnds;
    farEnds.clear();
    for (const sint32 face : _TmpVertices[vertex].FaceRefs)
    {
        const std::array<sint32, 3> &corners = _FaceVertices[face];
        for (uint32 index = 0; index < 3; ++index)
            if (const sint32 v0 = corners[index], v1 = corners[(index + 1) % 3]; v0 == vertex || v1 == vertex)
                farEnds.push_back(v0 == vertex ? v1 : v0);
    }

    // `equal_range` needs the list sorted.
    std::ranges::sort(farEnds);
    return std::ranges::all_of(farEnds, [&](sint32 end) { return std::ranges::equal_range(farEnds, end).size() >= 2; });
}

// Whether the faces on both sides agree in material and in their wedges at both ends. An edge with
// a single face has nothing to disagree with and is uniform.
bool CMRMCollapser::isEdgeUniform(const CMRMEdgeKey &edge) const
{
    const auto agreeAt = [this](sint32 a, sint32 b, sint32 vertex)
    {
        for (sint32 attribute = 0; attribute < _NumAttributes; ++attribute)
            if (getWedge(a, attribute, vertex) != getWedge(b, attribute, vertex))
                return false;
        return true;
    };

    sint32 first = None;
    for (const sint32 face : _TmpVertices[edge.V0].FaceRefs)
    {
        if (!hasCorner(face, edge.V1))
            continue;
        if (first == None)
            first = face;
        else if (_FaceMaterials[face] != _FaceMaterials[first] || !agreeAt(face, first, edge.V0) ||
                 !agreeAt(face, first, edge.V1))
            return false;
    }
    return true;
}

// Looks for a face on the edge with a seam along all three sides. A side on the border counts as
// uniform, so a face that has one is not isolated.
bool CMRMCollapser::touchesIsolatedFace(const CMRMEdgeKey &edge) const
{
    return std::ranges::any_of(_TmpVertices[edge.V0].FaceRefs,
                               [&](sint32 face)
                               {
                                   return hasCorner(face, edge.V1) && !isEdgeUniform(getEdge(face, 0)) &&
                                          !isEdgeUniform(getEdge(face, 1)) && !isEdgeUniform(getEdge(face, 2));
                               });
}

} // namespace KV3D

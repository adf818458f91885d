// Following the edges around a surface.

#include "vesk/walkmesh_baker/computable_surface.h"
#include "vesk/walkmesh_baker/geometry.h"
#include "vesk/walkmesh_baker/zone_tessellation.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/exception.h"

#include <algorithm>

namespace KVVESK
{

namespace
{

// The two directions of a walk, as steps around an element's three edges.
constexpr uint32 Forward = 1;
constexpr uint32 Backward = 2;

constexpr float MaxLoopGap = 0.01f;

/// Stands at one edge of an element, about to pass it. The pivot is the end of the edge that was reached last.
class CEdgeWalk
{
public:
    CEdgeWalk(CSurfElement &element, uint32 edge, uint32 sens) : _Element(&element), _Edge(edge), _Sens(sens) {}

    uint32 getPivot() const { return _Element->Tri[(_Edge + _Sens) % 3]; }
    sint32 getSurfaceAcross() const { return _Element->getSurfaceAcross(_Edge); }
    bool isEdgeTaken() const { return _Element->hasEdgeFlag(_Edge); }

    /// Marks the edge on both sides, and moves the pivot to its other end.
    void takeEdge(bool allowThis)
    {
        _Element->setEdgeFlag(_Edge);
        if (const uint32 oedge = findEdgeBack(); oedge != 3)
        {
            CSurfElement *const next = _Element->EdgeLinks[_Edge];
            kvassertAs(allowThis || !next->hasEdgeFlag(oedge), "allowThis || !next->EdgeFlag[oedge]");
            next->setEdgeFlag(oedge);
        }
        _Edge = (_Edge + _Sens) % 3;
    }

    /// Turns around the pivot into the element across the edge. False when that one has no link back.
    bool crossEdge(sint32 currentSurfId)
    {
        CSurfElement *const next = _Element->EdgeLinks[_Edge];
        kvassert(next->SurfaceId == currentSurfId);
        const uint32 oedge = findEdgeBack();
        if (oedge == 3)
            return false;
        _Element = next;
        _Edge = (oedge + _Sens) % 3;
        return true;
    }

private:
    /// The same edge as the element across it numbers it, or 3.
    uint32 findEdgeBack() const
    {
        const CSurfElement *const next = _Element->EdgeLinks[_Edge];
        if (!next)
            return 3;
        const uint32 oedge = next->findEdgeTo(_Element);
        kvassert(oedge != 3);
        return oedge;
    }

    CSurfElement *_Element;
    uint32 _Edge;
    uint32 _Sens;
};

} // namespace

void CComputableSurface::buildBorders(const CZoneTessellation &tessellation)
{
    if (tessellation.getSettings().Verbose)
    {
        kvinfo("generate borders for the surface %d (%d elements) - water=%d", SurfaceId, int(Elements.size()),
               IsUnderWater);
    }

    for (CSurfElement *const element : Elements)
    {
        kvassertAs(element->SurfaceId == SurfaceId, "Elements[elem]->SurfaceId == SurfaceId");
        for (uint32 edge = 0; edge < 3; ++edge)
        {
            if (element->getSurfaceAcross(edge) != SurfaceId && !element->hasEdgeFlag(edge))
                traceBorder(tessellation, *element, edge);
        }
    }
}

void CComputableSurface::traceBorder(const CZoneTessellation &tessellation, CSurfElement &element, uint32 edge)
{
    if (BorderKeeper->size() >= MaxIdCount)
        throw KVMISC::Exception("The zone has more than %d borders", int(MaxIdCount));
    BorderIds.push_back(uint16(BorderKeeper->size()));

    CComputableSurfaceBorder &border = BorderKeeper->emplace_back();
    border.Left = element.SurfaceId;
    border.Right = element.getSurfaceAcross(edge);
    if (tessellation.getSettings().Verbose)
        kvinfo("generate border %d (%d-%d)", BorderIds.back(), border.Left, border.Right);

    bool loop = false;
    followBorder(tessellation, element, edge, Backward, border.Vertices, loop);
    std::ranges::reverse(border.Vertices);
    if (loop)
    {
        border.Vertices.push_back(border.Vertices.front());
        return;
    }

    // The forward walk passes the first edge again.
    border.Vertices.resize(border.Vertices.size() - 2);
    followBorder(tessellation, element, edge, Forward, border.Vertices, loop);
}

void CComputableSurface::followBorder(const CZoneTessellation &tessellation, CSurfElement &first, uint32 edge,
                                      uint32 sens, std::vector<CVector> &vertices, bool &loop)
{
    const sint32 farSurface = first.getSurfaceAcross(edge);
    CEdgeWalk walk(first, edge, sens);
    vertices.push_back(tessellation.Vertices[walk.getPivot()]);
    walk.takeEdge(true);
    vertices.push_back(tessellation.Vertices[walk.getPivot()]);

    // Two elements that share two edges can send the walk round in circles.
    for (size_t stepsLeft = 3 * tessellation.SurfElements.size();
         !walk.isEdgeTaken() && !tessellation.VertexTips[walk.getPivot()]; --stepsLeft)
    {
        if (stepsLeft == 0)
            throw KVMISC::Exception("A border of surface %d never ends", first.SurfaceId);
        if (walk.getSurfaceAcross() == farSurface)
        {
            walk.takeEdge(false);
            vertices.push_back(tessellation.Vertices[walk.getPivot()]);
        }
        else if (walk.getSurfaceAcross() != first.SurfaceId || !walk.crossEdge(first.SurfaceId))
            break;
    }
    loop = isEqualAbsolute(vertices.front(), vertices.back(), MaxLoopGap);
}

} // namespace KVVESK

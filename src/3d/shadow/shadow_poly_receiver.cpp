/*
 * Stores triangles in a grid, with their corners as indices into a shared list of vertices, for
 * shadows to fall on and for the camera to collide with. Adding a triangle reuses a vertex at the
 * same position or makes a new one, and counts one reference per corner; removing it gives these
 * back and frees vertices no longer used. Freed slots are handed out again, so the id from
 * addTriangle is valid only until that triangle is removed.
 */
#include "wyx/3d/shadow/shadow_poly_receiver.h"

#include "wyx/3d/visual_collision/sweep_query.h"

#include <cmath>

namespace KV3D
{

namespace
{

/// The slot freed last, or else a new one.
template <class T>
uint32 takeSlot(std::vector<T> &slots, std::vector<uint32> &freeSlots)
{
    if (freeSlots.empty())
    {
        slots.emplace_back();
        return static_cast<uint32>(slots.size() - 1);
    }
    const uint32 slot = freeSlots.back();
    freeSlots.pop_back();
    return slot;
}

bool isFinite(const CVector &position)
{
    return std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z);
}

} // namespace

CShadowPolyReceiver::CShadowPolyReceiver(uint32 cellCount, float cellSize)
{
    _TriangleGrid.create(cellCount, cellSize);

    constexpr size_t initialRoom = 64;
    _Vertices.reserve(initialRoom);
    _FreeVertices.reserve(initialRoom);
    _Triangles.reserve(initialRoom);
    _FreeTriangles.reserve(initialRoom);

    _VB.setVertexFormat(CVertexBuffer::PositionFlag);
    _VB.setPreferredMemory(CVertexBuffer::RAMVolatile, false);
    _IB.setFormat(CIndexBuffer::Indices16);
    _IB.setPreferredMemory(CIndexBuffer::RAMVolatile, false);
}

uint32 CShadowPolyReceiver::addTriangle(const KVMISC::CTriangle &triangle)
{
    const std::array corners{triangle.V0, triangle.V1, triangle.V2};
    CTriangleId vertexIds;
    KVMISC::CAxisBox box;
    // Starts the box at a corner, since one grown from elsewhere would take in that place too.
    box.setCenter(corners[0]);
    for (size_t i = 0; i < corners.size(); ++i)
    {
        // A position that is not a number would equal every other in the map's order, and take them all over: it
        // is never welded.
        const auto known = isFinite(corners[i]) ? _VertexMap.find(corners[i]) : _VertexMap.end();
        vertexIds[i] = known != _VertexMap.end() ? known->second : allocateVertex(corners[i]);
        // Counted per corner, and removeTriangle releases per corner too, so the counts balance
        // even if a triangle names a vertex twice. Two triangles with a common edge hold four
        // vertices, and the two on the edge have a count of 2.
        incVertexRefCount(vertexIds[i]);
        box.extend(corners[i]);
    }

    const uint32 id = takeSlot(_Triangles, _FreeTriangles);
    _Triangles[id] = _TriangleGrid.insert(box.getMin(), box.getMax(), vertexIds);
    return id;
}

void CShadowPolyReceiver::removeTriangle(uint32 id)
{
    kvassertAs(id < _Triangles.size(), "id<_Triangles.size()");
    if (id >= _Triangles.size())
        return;
    // The grid's end marks a slot as free. This keeps an id removed twice from entering the free
    // list twice and being given to two triangles.
    kvassertAs(_Triangles[id] != _TriangleGrid.end(), "_Triangles[id]!=_TriangleGrid.end()");
    if (_Triangles[id] == _TriangleGrid.end())
        return;

    // The vertex ids are stored in the grid's entry, so they have to be released before it is
    // erased.
    for (const uint32 vertex : *_Triangles[id])
        releaseVertex(vertex);
    _TriangleGrid.erase(_Triangles[id]);
    _Triangles[id] = _TriangleGrid.end();
    _FreeTriangles.push_back(id);
}

uint32 CShadowPolyReceiver::allocateVertex(const CVector &v)
{
    const bool finite = isFinite(v);
    kvassertAs(finite, "isValidDouble(v.x) && isValidDouble(v.y) && isValidDouble(v.z)");
    const uint32 id = takeSlot(_Vertices, _FreeVertices);
    // Replaces the whole vertex, so a reused slot keeps nothing of its former one.
    _Vertices[id] = {v};
    if (finite)
        _VertexMap.emplace(v, id);
    return id;
}

void CShadowPolyReceiver::incVertexRefCount(uint32 id)
{
    kvassertAs(id < _Vertices.size(), "id<_Vertices.size()");
    ++_Vertices[id].RefCount;
}

void CShadowPolyReceiver::releaseVertex(uint32 id)
{
    kvassertAs(_Vertices[id].RefCount > 0, "_Vertices[id].RefCount>0");
    if (--_Vertices[id].RefCount > 0)
        return;

    // The slot keeps its position until it is taken again, so the position can still serve as the
    // key to erase below. Positions that are not finite were never in the map.
    _FreeVertices.push_back(id);
    if (isFinite(_Vertices[id].Pos) && _VertexMap.erase(_Vertices[id].Pos) == 0)
        kvwarning("vertex %u doesn't exist in _VertexMap, this should not happen", id);
}

// Gathers candidates from the grid, then lets the query test their exact triangles. A segment
// needs only the cells along its ray, while a volume takes those under the box of its whole sweep.
float CShadowPolyReceiver::getCameraCollision(const CVector &start, const CVector &end, TCameraQuery kind, float radius)
{
    CSweepQuery query;
    if (kind == Segment)
    {
        query.initSegment(start, end);
        _TriangleGrid.selectRay(start, end);
    }
    else
    {
        query.initVolume(start, end, radius, kind == Cone);
        _TriangleGrid.select(query.getBBox().getMin(), query.getBBox().getMax());
    }

    // Stays at NoHit when the grid selects nothing.
    float best = CSweepQuery::NoHit;
    for (const auto &[a, b, c] : _TriangleGrid)
        query.minDistToTriangle(_Vertices[a].Pos, _Vertices[b].Pos, _Vertices[c].Pos, best);
    return query.getFreeFraction(best);
}

} // namespace KV3D

/*
 * Keeps a triangle mesh in its own space, with a static grid over its triangles, for camera
 * collision and for receiving shadows. build must succeed first; afterwards each query is carried
 * into mesh space by the inverse world matrix, so that the grid serves every placement of the
 * mesh. Triangle selections and clip codes live in buffers of the thread, while the index buffer
 * comes with the shadow context and is refilled for each mesh drawn.
 */
#include "wyx/3d/visual_collision/visual_collision_mesh.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/driver/index_buffer.h"
#include "wyx/3d/shadow/shadow_clipper.h"
#include "wyx/3d/shadow/shadow_projector.h"
#include "wyx/3d/visual_collision/sweep_query.h"

#include <algorithm>
#include <array>
#include <span>

using KVMISC::CAxisBox;

namespace KV3D
{

namespace
{

// Keeps vertex and triangle numbers within 16 bits. A count of 65536 triangles would turn into 0
// when cast to uint16.
constexpr size_t MaxElements = 65535;
constexpr uint32 GridSize = 16;

CAxisBox enclose(std::span<const CVector> points, const CMatrix &matrix = CMatrix::Identity)
{
    CAxisBox box;
    if (points.empty())
        return box;
    box.setCenter(matrix.mulPoint(points.front()));
    for (const CVector &point : points.subspan(1))
        box.extend(matrix.mulPoint(point));
    return box;
}

/// Valid until the thread's next selection.
std::span<const uint16> selectTriangles(CVisualCollisionMesh::CStaticGrid &grid, const CAxisBox &box)
{
    thread_local std::vector<uint16> selection;
    const uint32 count = grid.select(box, selection);
    return std::span(selection).first(count);
}

} // namespace

bool CVisualCollisionMesh::build(const std::vector<CVector> &vertices, const std::vector<uint32> &triangles,
                                 CVertexBuffer &vertexBuffer)
{
    // The test for an empty list comes first because the maximum of an empty range is undefined.
    // With 4 vertices, an index of 4 is refused. A refusal happens before any member changes, so
    // an earlier mesh stays usable.
    if (triangles.empty() || vertices.size() > MaxElements || triangles.size() > 3 * MaxElements ||
        std::ranges::max(triangles) >= vertices.size())
        return false;

    _Vertices = vertices;
    _Triangles.assign(triangles.begin(), triangles.end());
    _VertexBuffer = &vertexBuffer;

    const auto triangleCount = static_cast<uint16>(_Triangles.size() / 3);
    _StaticGrid.create(GridSize, triangleCount, enclose(_Vertices));
    for (uint16 i = 0; i < triangleCount; ++i)
        _StaticGrid.add(i, enclose(std::array{getCorner(i, 0), getCorner(i, 1), getCorner(i, 2)}));
    // The grid is compiled after the last triangle is added and before anything is selected from
    // it.
    _StaticGrid.compile();
    return true;
}

float CVisualCollisionMesh::getCameraCollision(const CMatrix &worldMatrix, const CSweepQuery &query)
{
    CSweepQuery local;
    local.initTransformed(query, worldMatrix.inverted());

    // Each triangle can only lower this distance; if none does, NoHit goes into the final
    // conversion to a fraction.
    float best = CSweepQuery::NoHit;
    for (const uint16 triangle : selectTriangles(_StaticGrid, local.getBBox()))
        local.minDistToTriangle(getCorner(triangle, 0), getCorner(triangle, 1), getCorner(triangle, 2), best);
    return local.getFreeFraction(best);
}

CAxisBox CVisualCollisionMesh::computeWorldBBox(const CMatrix &worldMatrix) const
{
    return enclose(_Vertices, worldMatrix);
}

void CVisualCollisionMesh::receiveShadowMap(const CMatrix &worldMatrix, const CShadowContext &context)
{
    if (!_VertexBuffer)
        return;
    // The triangles are listed before any driver state is set, so a mesh out of the shadow costs
    // no draw call.
    const uint32 triangleCount = listShadowedTriangles(worldMatrix, context);
    if (triangleCount == 0)
        return;

    context.Driver.setModelMatrix(worldMatrix);
    context.Projector.applyToMaterial(worldMatrix, context.Material);
    context.Driver.activeVertexBuffer(*_VertexBuffer);
    context.Driver.setIndexBuffer(context.IndexBuffer);
    context.Driver.drawIndexedTriangles(context.Material, 0, triangleCount);
}

/// Fills the context's index buffer and returns the number of triangles in it.
uint32 CVisualCollisionMesh::listShadowedTriangles(const CMatrix &worldMatrix, const CShadowContext &context)
{
    const CAxisBox localBox = CAxisBox::transformAxisBox(worldMatrix.inverted(), context.WorldBox);
    const std::span<const uint16> selected = selectTriangles(_StaticGrid, localBox);
    if (selected.empty())
        return 0;

    thread_local std::vector<uint8> clipCodes;
    // One code per vertex, shared by the triangles that meet there. They depend on the matrix and
    // the caster, so they start from 0 on every call.
    clipCodes.assign(_Vertices.size(), 0);
    const CShadowClipper clipper(context.ShadowMap, context.CasterPos, worldMatrix);
    const auto outside = [&](uint16 vertex) { return clipper.getOutsideBits(_Vertices[vertex], clipCodes[vertex]); };

    CIndexBuffer &buffer = context.IndexBuffer;
    buffer.setFormat(CIndexBuffer::Indices16);
    // The buffer only grows, so after a large mesh it may hold more indices than this one uses;
    // the returned count limits the drawing.
    if (buffer.getNumIndexes() < 3 * selected.size())
        buffer.setNumIndexes(static_cast<uint32>(3 * selected.size()));
    CIndexBufferReadWrite iba(buffer);
    kvassert(iba.getFormat() == CIndexBuffer::Indices16);

    uint32 count = 0;
    for (const uint16 triangle : selected)
    {
        const uint16 *corners = &_Triangles[3 * size_t{triangle}];
        // A triangle is left out only when all corners are outside on a common side: bits 1, 3 and
        // 5 share 1 and drop it, while 1, 2 and 4 share none and keep it, though it may still miss
        // the shadow.
        if ((outside(corners[0]) & outside(corners[1]) & outside(corners[2])) == 0)
            iba.setTri(3 * count++, corners[0], corners[1], corners[2]);
    }
    return count;
}

} // namespace KV3D

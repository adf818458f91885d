/*
 * Batches meshes that share one texture and material into one vertex buffer and one index buffer,
 * and draws them together. addMesh queues pointers and counts; flushRender copies the queue into
 * the buffers, draws it and empties it. Because the data is not copied before the flush, the
 * caller's arrays must stay alive and unchanged until then.
 */
#include "wyx/3d/mesh/coarse_mesh_manager.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/mesh/mesh_buffers.h"
#include "wyx/misc/runtime/h_timer.h"

#include <algorithm>

namespace KV3D
{

CCoarseMeshManager::CCoarseMeshManager() : _Texture(new CTextureFile)
{
    _VBuffer.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag |
                             CVertexBuffer::PrimaryColorFlag);
    // Starts at the full capacity that addMesh checks against; fillBuffers later sets the size to
    // what is queued.
    _VBuffer.setNumVertices(MaxVertices);
    _VBuffer.setPreferredMemory(CVertexBuffer::AGPVolatile, false);

    _Triangles.setFormat(CIndexBuffer::Indices16);
    _Triangles.setNumIndexes(3 * MaxTriangles);
    _Triangles.setPreferredMemory(CIndexBuffer::RAMVolatile, false);

    _Texture->setUsageCategory(new CTextureUsageCategory("COARSE MESH MANAGER"));

    _Material.initUnlit();
    _Material.setDoubleSided(true);
    _Material.setAlphaTest(true);
    _Material.setColor(CRGBA::White);
    _Material.setBlendFunc(CMaterial::TBlend::SrcAlpha, CMaterial::TBlend::InvSrcAlpha);
    _Material.setTexture(0, _Texture);
}

bool CCoarseMeshManager::addMesh(uint32 vertexCount, const uint8 *vertices, uint32 triangleCount, const uint16 *indices)
{
    KV_TIMED_SCOPE("KV3D_StaticLod_AddMesh");
    // An empty mesh counts as accepted, even when the batch is full.
    if (vertexCount == 0 || triangleCount == 0)
        return true;
    // The counts never exceed their maxima, so the subtractions cannot wrap. On false nothing was
    // queued, and the caller can flush and add the mesh again.
    if (vertexCount > MaxVertices - _VertexCount || triangleCount > MaxTriangles - _TriangleCount)
        return false;

    _Meshes.push_back({vertexCount, vertices, triangleCount, indices});
    _VertexCount += vertexCount;
    _TriangleCount += triangleCount;
    return true;
}

void CCoarseMeshManager::flushRender(IDriver *drv)
{
    KV_TIMED_SCOPE("KV3D_StaticLod_Render");
    if (_Meshes.empty())
        return;

    // Instances write their colours in the driver's order, so the driver must not convert them again.
    if (!_VBuffer.isResident() && drv->getVertexColorFormat() == CVertexBuffer::BGRA)
    {
        _VBuffer.setNumVertices(0);
        _VBuffer.setVertexColorFormat(CVertexBuffer::BGRA);
    }
    fillBuffers();

    // With the identity matrix, the queued vertices must already be in world space.
    drv->setModelMatrix(CMatrix::Identity);
    drv->activeVertexBuffer(_VBuffer);
    drawAllTriangles(*drv, _Triangles, _Material);

    _VertexCount = 0;
    _TriangleCount = 0;
    _Meshes.clear();
}

void CCoarseMeshManager::fillBuffers()
{
    _VBuffer.setNumVertices(_VertexCount);
    _Triangles.setNumIndexes(3 * _TriangleCount);
    // Both accessors end with this function, before flushRender draws from the buffers.
    const CVertexBufferReadWrite vertices(_VBuffer);
    const CIndexBufferReadWrite triangles(_Triangles);

    auto *nextIndex = static_cast<uint16 *>(triangles.getPtr());
    uint32 firstVertex = 0;
    for (const CQueuedMesh &mesh : _Meshes)
    {
        // The bytes are copied as they are, so a mesh must come in the vertex layout set by the
        // constructor.
        std::copy_n(mesh.Vertices, mesh.VertexCount * getVertexSize(),
                    vertices.getValuePointer<uint8>(CVertexBuffer::Position, firstVertex));
        // Shifts the indices to where the mesh landed: after a first mesh of 4 vertices, index 2
        // of the second becomes 6. The sum has to fit 16 bits, which limits how far MaxVertices
        // can be raised.
        nextIndex = std::transform(mesh.Indices, mesh.Indices + 3 * mesh.TriangleCount, nextIndex,
                                   [firstVertex](uint16 index) { return static_cast<uint16>(index + firstVertex); });
        firstVertex += mesh.VertexCount;
    }
}

} // namespace KV3D

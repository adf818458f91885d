#pragma once

#include "wyx/3d/driver/index_buffer.h"
#include "wyx/3d/driver/material.h"
#include "wyx/3d/driver/vertex_buffer.h"
#include "wyx/3d/texture/texture_file.h"
#include "wyx/3d/types.h"

#include <string>
#include <vector>

namespace KV3D
{

/// Draws the far-away forms of a scene's multi-LOD meshes in one call, with one shared texture.
class CCoarseMeshManager
{
public:
    static constexpr uint32 MaxVertices = 20000;
    static constexpr uint32 MaxTriangles = 10000;

    CCoarseMeshManager();

    void setTextureFile(const std::string &fileName) { _Texture->setFileName(fileName); }
    CMaterial &getMaterial() { return _Material; }

    /// A vertex is a position in world space, then texture coordinates and a colour.
    uint32 getVertexSize() const { return _VBuffer.getVertexSize(); }
    uint32 getUVOff() const { return _VBuffer.getTexCoordOff(); }
    uint32 getColorOff() const { return _VBuffer.getColorOff(); }

    /// The data is borrowed until `flushRender`. False when the batch has no room for it.
    bool addMesh(uint32 vertexCount, const uint8 *vertices, uint32 triangleCount, const uint16 *indices);
    void flushRender(IDriver *drv);

private:
    struct CQueuedMesh
    {
        uint32 VertexCount;
        const uint8 *Vertices;
        uint32 TriangleCount;
        const uint16 *Indices;
    };

    void fillBuffers();

    CVertexBuffer _VBuffer{"CCoarseMeshManager"};
    CIndexBuffer _Triangles{"CCoarseMeshManager"};
    uint32 _VertexCount = 0;
    uint32 _TriangleCount = 0;
    CCountedPtr<CTextureFile> _Texture;
    CMaterial _Material;
    std::vector<CQueuedMesh> _Meshes;
};

} // namespace KV3D

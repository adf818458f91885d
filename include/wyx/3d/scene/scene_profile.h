#pragma once

#include "wyx/misc/types.h"

#include <map>

namespace KV3D
{

/// What the instances of one kind of mesh drew in a frame.
struct CMeshProfile
{
    struct CDrawn
    {
        uint32 NumMeshes = 0;
        uint32 NumTriangles = 0;
    };

    std::map<uint32, uint32> TrianglesByVertexFormat;
    /// One by one, batched, and batched from a shared vertex buffer.
    CDrawn Normal;
    CDrawn Block;
    CDrawn BlockWithHeap;
    uint32 NumVertexBuffersInRam = 0;
    uint32 NumVertexBuffersElsewhere = 0;
};

/// Filled by the frame that follows CScene::profileNextRender.
struct CSceneProfileResults
{
    CMeshProfile Mesh;
    CMeshProfile MeshMRM;
};

} // namespace KV3D

#include "wyx/3d/mesh/mesh_geom_interface.h"

#include "wyx/3d/driver/material.h"
#include "wyx/3d/driver/vertex_buffer.h"
#include "wyx/3d/mesh/mesh_block_manager.h"
#include "wyx/3d/scene/scene_profile.h"

#include <algorithm>

namespace KV3D
{

IMeshGeom::~IMeshGeom()
{
    if (_MeshVBHeapId == 0)
        return;
    kvassert(_MeshBlockManager);
    if (_MeshBlockManager)
        _MeshBlockManager->freeMeshVBHeap(this);
}

bool IMeshGeom::isMaterialDrawn(const CMaterial &material, uint32 drawFlags)
{
    return (drawFlags & (material.getBlend() ? DrawBlendedMaterials : DrawOpaqueMaterials)) != 0;
}

bool IMeshGeom::clipBoundingBox(const std::vector<CPlane> &pyramid, const CMatrix &worldMatrix, bool precise) const
{
    const KVMISC::CAxisBoxExt &box = getBoundingBox();
    KVMISC::CBoundSphere sphere(box.getCenter(), box.getMaxRadius());
    sphere.applyTransform(worldMatrix, sphere);

    const auto sphereIsBehind = [&](const CPlane &plane) { return sphere.clipBack(plane); };
    const auto boxIsBehind = [&](const CPlane &plane)
    {
        CPlane local = plane * worldMatrix;
        local.normalize();
        return box.clipBack(local);
    };
    return std::ranges::all_of(pyramid, sphereIsBehind) && (!precise || std::ranges::all_of(pyramid, boxIsBehind));
}

void IMeshGeom::addToProfile(CMeshProfile &profile, const CVertexBuffer &vertices, uint32 triangleCount,
                             uint32 drawFlags) const
{
    if (triangleCount == 0)
        return;

    profile.TrianglesByVertexFormat[vertices.getVertexFormat()] += triangleCount;
    const bool inRam = vertices.getPreferredMemory() == CVertexBuffer::RAMPreferred;
    ++(inRam ? profile.NumVertexBuffersInRam : profile.NumVertexBuffersElsewhere);

    CMeshProfile::CDrawn *drawn = &profile.Normal;
    if (supportsBlockRendering() && (drawFlags & DrawBlendedMaterials) == 0)
        drawn = _MeshVBHeapId != 0 ? &profile.BlockWithHeap : &profile.Block;
    ++drawn->NumMeshes;
    drawn->NumTriangles += triangleCount;
}

} // namespace KV3D

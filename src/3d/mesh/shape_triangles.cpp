/*
 * Walks the render passes of a shape and gathers the triangles of those without blending into a
 * list with a bounding box. forEachShapePass finds the geometry by the shape's dynamic type and
 * builds a visitor for it, and CShapeTriangles::build collects what that visitor passes on. A
 * shape of an unknown type has no passes and raises no error.
 */
#include "wyx/3d/mesh/shape_triangles.h"

#include "wyx/3d/mesh/mesh_buffers.h"
#include "wyx/3d/mesh/mesh_geom.h"
#include "wyx/3d/mesh/mesh_multi_lod.h"
#include "wyx/3d/mrm/mesh_mrm.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>
#include <utility>

using KVMISC::CTriangle;

namespace KV3D
{

namespace
{

const IMeshGeom *findGeometry(const IShape &shape)
{
    if (const auto *plain = dynamic_cast<const CMesh *>(&shape))
        return &plain->getMeshGeom();
    if (const auto *progressive = dynamic_cast<const CMeshMRM *>(&shape))
        return &progressive->getMeshGeom();
    // Slot 0 stands for the whole multi-LOD mesh. Without slots the result is null, as for an
    // unknown type.
    const auto *multiLod = dynamic_cast<const CMeshMultiLod *>(&shape);
    return multiLod && multiLod->getNumSlotMesh() > 0 ? multiLod->getMeshGeom(0) : nullptr;
}

} // namespace

void forEachShapePass(const IShape &shape, const std::function<void(const CShapePass &)> &visit)
{
    const auto makeVisitor = [&](const CVertexBuffer &vertices)
    {
        // Positions are read once for the geometry and then shared by its passes.
        return [&, positions = readVectors(vertices, CVertexBuffer::Position)](const auto &pass)
        {
            // The cast holds because a pass is reached only for the mesh types that findGeometry
            // knows.
            const CMaterial &material = static_cast<const CMeshBase &>(shape).getMaterial(pass.MaterialIndex);
            visit({material, vertices, positions, pass.PBlock.getIndexes()});
        };
    };

    const IMeshGeom *geometry = findGeometry(shape);
    if (const auto *plain = dynamic_cast<const CMeshGeom *>(geometry))
        plain->forEachPass(makeVisitor(plain->getVertexBuffer()));
    else if (const auto *progressive = dynamic_cast<const CMeshMRMGeom *>(geometry);
             progressive && progressive->getNumLods() > 0)
        std::ranges::for_each(progressive->getLods()[0].RdrPasses, makeVisitor(progressive->getVertexBuffer()));
}

void CShapeTriangles::build(const IShape &shape)
{
    forEachShapePass(shape,
                     [this](const CShapePass &pass)
                     {
                         for (size_t n = 0; !pass.Material.getBlend() && n < pass.getTriangleCount(); ++n)
                             Triangles.push_back(pass.getTriangle(n));
                     });

    // Triangles from an earlier build stay listed, so the box is made anew from the whole list. It
    // starts at a real corner; without triangles it stays the default box.
    Box = {};
    if (!Triangles.empty())
        Box.setCenter(Triangles[0].V0);
    for (const CTriangle &triangle : Triangles)
    {
        Box.extend(triangle.V0);
        Box.extend(triangle.V1);
        Box.extend(triangle.V2);
    }
}

void CShapeTriangles::swap(CShapeTriangles &other)
{
    Triangles.swap(other.Triangles);
    std::swap(Box, other.Box);
}

std::string normalizeShapeName(const std::string &name)
{
    // "Oak" becomes "oak.shape", while "Oak.SHAPE" already has an extension and is only lowered.
    return KVMISC::toLower(name) + (KVMISC::CFile::getExtension(name).empty() ? ".shape" : "");
}

} // namespace KV3D

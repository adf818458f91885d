#include "wyx/3d/mesh/shape_triangles.h"

#include "wyx/3d/mesh/mesh_buffers.h"
#include "wyx/3d/mesh/mesh_geom.h"
#include "wyx/3d/mesh/mesh_multi_lod.h"
#include "wyx/3d/mrm/mesh_mrm.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/text/string_utils.h"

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
    const auto *multiLod = dynamic_cast<const CMeshMultiLod *>(&shape);
    return multiLod && multiLod->getNumSlotMesh() > 0 ? multiLod->getMeshGeom(0) : nullptr;
}

void appendOpaqueTriangles(std::vector<CTriangle> &triangles, const CMeshBase &mesh, const IMeshGeom &geometry)
{
    std::vector<CVector> positions;
    const auto appendPass = [&](const auto &pass)
    {
        if (mesh.getMaterial(pass.MaterialIndex).getBlend())
            return;
        const std::vector<uint32> indices = pass.PBlock.getIndexes();
        for (size_t first = 0; first + 2 < indices.size(); first += 3)
            triangles.emplace_back(positions[indices[first]], positions[indices[first + 1]],
                                   positions[indices[first + 2]]);
    };

    if (const auto *plain = dynamic_cast<const CMeshGeom *>(&geometry))
    {
        positions = readVectors(plain->getVertexBuffer(), CVertexBuffer::Position);
        plain->forEachPass(appendPass);
    }
    else if (const auto *progressive = dynamic_cast<const CMeshMRMGeom *>(&geometry);
             progressive && progressive->getNumLods() > 0)
    {
        positions = readVectors(progressive->getVertexBuffer(), CVertexBuffer::Position);
        std::ranges::for_each(progressive->getLods()[0].RdrPasses, appendPass);
    }
}

} // namespace

void CShapeTriangles::build(const IShape &shape)
{
    if (const IMeshGeom *geometry = findGeometry(shape))
        appendOpaqueTriangles(Triangles, static_cast<const CMeshBase &>(shape), *geometry);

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
    return KVMISC::toLower(name) + (KVMISC::CFile::getExtension(name).empty() ? ".shape" : "");
}

} // namespace KV3D

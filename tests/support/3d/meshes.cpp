/*
 * Describes simple meshes as build data and turns such descriptions into meshes. The describe
 * functions list shared vertices and let addQuads make the faces, asking a callback for each
 * corner, which carries its own normal and texture coordinates. A description can then be given
 * light map coordinates, and it is built last, with its materials, by makeMesh or makeMultiLod.
 */
#include "support/3d/meshes.h"

#include "wyx/3d/mesh/mesh_geom.h"
#include "wyx/3d/texture/texture_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

using namespace KV3D;

namespace KVTEST
{

namespace
{

constexpr uint32 PlainFormat = CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag;

CMesh::CCorner makeCorner(uint32 vertex, const CVector &normal, float u, float v)
{
    CMesh::CCorner corner;
    corner.Vertex = static_cast<sint32>(vertex);
    corner.Normal = normal;
    corner.Uvws[0] = {u, v, 0};
    return corner;
}

/// `cornerAt` gives the corner at a column and a row, both counted from 0 to the number of cells.
template <class TCornerAt>
void addQuads(CMeshBuildData &build, uint32 columns, uint32 rows, TCornerAt cornerAt)
{
    for (uint32 y = 0; y < rows; ++y)
    {
        for (uint32 x = 0; x < columns; ++x)
        {
            // Both triangles share the diagonal from (x, y) to (x + 1, y + 1) and turn from
            // columns towards rows, so a callback decides which side is the front by the
            // directions it gives the two.
            build.Faces.push_back({{cornerAt(x, y), cornerAt(x + 1, y), cornerAt(x + 1, y + 1)}, 0});
            build.Faces.push_back({{cornerAt(x, y), cornerAt(x + 1, y + 1), cornerAt(x, y + 1)}, 0});
        }
    }
}

// Bone b has full weight at z = b + 0.5, the middle of its unit of length, and neighbours blend
// linearly in between. The heavier bone comes first: with three bones, z = 1.25 gives place 0.75,
// so bone 1 gets 0.75 and bone 0 gets 0.25. The bone count must be at least 1, as the subtraction
// is unsigned.
CMesh::CSkinWeight weighLimbAt(float z, uint32 boneCount)
{
    const float place = std::clamp(z - 0.5f, 0.f, static_cast<float>(boneCount - 1));
    const auto lower = static_cast<uint32>(place);
    const float share = place - static_cast<float>(lower);
    // Beyond a half unit from either end the clamp lands here, so lower + 1 never goes past the
    // last bone.
    if (share == 0)
        return {{lower}, {1}};
    if (share <= 0.5f)
        return {{lower, lower + 1}, {1 - share, share}};
    return {{lower + 1, lower}, {share, 1 - share}};
}

} // namespace

CMeshBuildData describeBox(const CVector &min, const CVector &max)
{
    CMeshBuildData build;
    build.VertexFlags = PlainFormat;
    // Bit 0 of a vertex's number stands for x, bit 1 for y and bit 2 for z.
    for (uint32 vertex = 0; vertex < 8; ++vertex)
        build.Vertices.emplace_back(vertex & 1 ? max.x : min.x, vertex & 2 ? max.y : min.y, vertex & 4 ? max.z : min.z);

    const std::array axes{CVector::I, CVector::J, CVector::K};
    for (uint32 axis = 0; axis < 3; ++axis)
    {
        for (const uint32 high : {0u, 1u})
        {
            // Swapping u and v between the low and high faces keeps both wound outwards. For axis
            // 2, the high face has u along x and v along y, whose cross product is +z; the low
            // face has them the other way round, giving -z.
            const uint32 alongU = (axis + (high ? 1 : 2)) % 3;
            const uint32 alongV = (axis + (high ? 2 : 1)) % 3;
            addQuads(build, 1, 1,
                     [&](uint32 u, uint32 v)
                     {
                         // Sets one bit per axis to pick the vertex: on the high z face, u = 1 and
                         // v = 0 give 4 | 1 = 5, the vertex at max x, min y, max z.
                         return makeCorner(high << axis | u << alongU | v << alongV, high ? axes[axis] : -axes[axis],
                                           static_cast<float>(u), static_cast<float>(v));
                     });
        }
    }
    return build;
}

CMeshBuildData describeGrid(uint32 cellsX, uint32 cellsY, float cellSize)
{
    CMeshBuildData build;
    build.VertexFlags = PlainFormat;
    for (uint32 y = 0; y <= cellsY; ++y)
    {
        for (uint32 x = 0; x <= cellsX; ++x)
            build.Vertices.emplace_back(float(x) * cellSize, float(y) * cellSize, 0);
    }
    // A row holds one vertex more than it has cells: in a grid 2 cells wide, corner (1, 1) is
    // vertex 1 + 1 * 3 = 4.
    addQuads(
        build, cellsX, cellsY,
        [&](uint32 x, uint32 y)
        { return makeCorner(x + y * (cellsX + 1), CVector::K, float(x) / float(cellsX), float(y) / float(cellsY)); });
    return build;
}

CMeshBuildData describeLimb(uint32 boneCount, uint32 ringsPerBone, uint32 sides)
{
    const auto outward = [sides](uint32 side)
    {
        const float angle = 2 * std::numbers::pi_v<float> * float(side % sides) / float(sides);
        return CVector(std::cos(angle), std::sin(angle), 0);
    };

    CMeshBuildData build;
    build.VertexFlags = PlainFormat | CVertexBuffer::PaletteSkinFlag;
    for (uint32 bone = 0; bone < boneCount; ++bone)
        build.BonesNames.push_back("bone" + std::to_string(bone));

    const uint32 rows = boneCount * ringsPerBone;
    for (uint32 ring = 0; ring <= rows; ++ring)
    {
        const float z = float(ring) / float(ringsPerBone);
        for (uint32 side = 0; side < sides; ++side)
        {
            // Vertices and weights are pushed in pairs, so both lists keep the same index.
            build.Vertices.push_back(outward(side) * 0.25f + CVector(0, 0, z));
            build.SkinWeights.push_back(weighLimbAt(z, boneCount));
        }
    }
    addQuads(build, sides, rows,
             [&](uint32 side, uint32 ring)
             {
                 // The last column wraps to the vertices of side 0 but keeps u = 1. With 8 sides,
                 // column 8 uses vertex ring * 8 again, and the texture closes without running
                 // backwards over the last strip.
                 return makeCorner(ring * sides + side % sides, outward(side), float(side) / float(sides),
                                   float(ring) / float(rows));
             });
    return build;
}

// Copies the first set of coordinates, so call it once all faces are in the build.
void addLightMapCoordinates(CMeshBuildData &build)
{
    build.VertexFlags |= CVertexBuffer::TexCoord1Flag;
    for (CMesh::CFace &face : build.Faces)
    {
        for (CMesh::CCorner &corner : face.Corner)
            corner.Uvws[1] = corner.Uvws[0];
    }
}

CMaterial makeMaterial(const std::string &textureFile)
{
    CMaterial material;
    material.initLighted();
    material.setLighting(true, CRGBA::Black, CRGBA::White, CRGBA::White);
    // An empty name leaves the material without a texture.
    if (!textureFile.empty())
        material.setTexture(0, new CTextureFile(textureFile));
    return material;
}

CMaterial makeLightMapMaterial(const std::vector<std::string> &layerFiles)
{
    CMaterial material;
    material.setShader(CMaterial::LightMap);
    for (uint32 layer = 0; layer < layerFiles.size(); ++layer)
        material.setLightMap(layer, new CTextureFile(layerFiles[layer]));
    return material;
}

std::unique_ptr<CMesh> makeMesh(CMeshBuildData build, const std::vector<CMaterial> &materials)
{
    CMeshBase::CMeshBaseBuildData base;
    base.Materials = materials;
    auto mesh = std::make_unique<CMesh>();
    mesh->build(base, build);
    return mesh;
}

// All levels share one list of materials, and each geometry is built against its size. The levels
// keep the order of lods, and their geometries move into the build data before the mesh is built.
std::unique_ptr<CMeshMultiLod> makeMultiLod(std::vector<CLodSpec> lods, const std::vector<CMaterial> &materials)
{
    CMeshMultiLod::CMeshMultiLodBuildData build;
    build.BaseMesh.Materials = materials;
    for (CLodSpec &lod : lods)
    {
        auto geometry = std::make_unique<CMeshGeom>();
        geometry->build(lod.Build, static_cast<uint32>(materials.size()));
        build.LodMeshes.push_back({std::move(geometry), lod.DistMax, lod.BlendLength, lod.Flags});
    }
    auto mesh = std::make_unique<CMeshMultiLod>();
    mesh->build(build);
    return mesh;
}

} // namespace KVTEST

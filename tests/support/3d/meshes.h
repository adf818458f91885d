#pragma once

#include "wyx/3d/mesh/mesh.h"
#include "wyx/3d/mesh/mesh_multi_lod.h"

#include <memory>
#include <string>
#include <vector>

// Build descriptions for any kind of mesh. They have normals and one set of texture coordinates; faces turn
// counter-clockwise seen from outside, and use material 0.

namespace KVTEST
{

using CMeshBuildData = KV3D::CMesh::CMeshBuildData;

/// Twelve triangles with flat normals. Each side shows the whole texture.
CMeshBuildData describeBox(const KV3D::CVector &min = {-1, -1, -1}, const KV3D::CVector &max = {1, 1, 1});

/// Square cells in the plane z = 0, from the origin along +x and +y, two triangles each, under one texture.
/// Vertex `x + y * (cellsX + 1)` is at (x, y) times `cellSize`.
CMeshBuildData describeGrid(uint32 cellsX, uint32 cellsY, float cellSize = 1);

/// An open tube of radius 0.25 along +z. Bone i, named "bone<i>", starts at z = i and is 1 long. A vertex half-way
/// along a bone follows it alone; towards a joint it shares itself with the neighbour, equally at the joint.
CMeshBuildData describeLimb(uint32 boneCount = 3, uint32 ringsPerBone = 4, uint32 sides = 8);

/// Copies the first set of texture coordinates into the second, where light maps look.
void addLightMapCoordinates(CMeshBuildData &build);

/// Lit and white, with that texture file unless the name is empty.
KV3D::CMaterial makeMaterial(const std::string &textureFile = {});
/// One light map for each file.
KV3D::CMaterial makeLightMapMaterial(const std::vector<std::string> &layerFiles);

std::unique_ptr<KV3D::CMesh> makeMesh(CMeshBuildData build,
                                      const std::vector<KV3D::CMaterial> &materials = {makeMaterial()});

struct CLodSpec
{
    CMeshBuildData Build;
    float DistMax = 0;
    uint32 Flags = KV3D::CMeshMultiLod::CMeshSlot::HasOpaqueMaterial;
    float BlendLength = 0;
};

std::unique_ptr<KV3D::CMeshMultiLod> makeMultiLod(std::vector<CLodSpec> lods,
                                                  const std::vector<KV3D::CMaterial> &materials = {makeMaterial()});

} // namespace KVTEST

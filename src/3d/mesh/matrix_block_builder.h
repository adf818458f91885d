#pragma once

#include "wyx/3d/mesh/mesh_geom.h"

#include <array>
#include <vector>

namespace KV3D
{

/// Where one face of a build description went.
struct CFacePlacement
{
    uint32 MatrixBlock = 0;
    /// For each corner, the places of its four bones in that block.
    std::array<CPaletteSkin, 3> Palettes{};
};

/// Groups the faces of a skin into blocks of at most 15 bones, without render passes. Consecutive blocks keep a bone
/// that they share at one place where they can. Points the unused entries of `m.SkinWeights` at their first bone.
std::vector<CMatrixBlock> buildSkin(CMesh::CMeshBuildData &m, std::vector<CFacePlacement> &placements);

} // namespace KV3D

/*
 * Builds a progressive mesh, plain or skinned, from the same build description and one list of
 * materials.
 */
#pragma once

#include "support/3d/meshes.h"
#include "wyx/3d/mrm/mesh_mrm.h"
#include "wyx/3d/mrm/mesh_mrm_skinned.h"

#include <memory>
#include <type_traits>
#include <vector>

namespace KVTEST
{

/// `TMesh` is CMeshMRM, or CMeshMRMSkinned for a skin.
template <class TMesh = KV3D::CMeshMRM>
std::unique_ptr<TMesh> makeProgressiveMesh(const CMeshBuildData &build,
                                           const KV3D::CMRMSettings &settings = {.NumLods = 4, .Divisor = 4},
                                           const std::vector<KV3D::CMaterial> &materials = {makeMaterial()})
{
    KV3D::CMeshBase::CMeshBaseBuildData base;
    base.Materials = materials;
    auto mesh = std::make_unique<TMesh>();
    // The plain class takes one more argument, left empty here, before the settings. The test must
    // be `constexpr`, so that the call which does not fit `TMesh` is never instantiated.
    if constexpr (std::is_same_v<TMesh, KV3D::CMeshMRM>)
        mesh->build(base, build, {}, settings);
    else
        mesh->build(base, build, settings);
    return mesh;
}

} // namespace KVTEST

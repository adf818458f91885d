#pragma once

#include "wyx/misc/types.h"

namespace KV3D
{

/// The kinds of model that CScene::enableRenderFilter shows and hides.
enum TRenderFilter : uint32
{
    FilterLandscape = 0x1,
    FilterWater = 0x2,
    FilterMeshNoVP = 0x4,
    FilterMeshVP = 0x8,
    FilterMeshMRMNoVP = 0x10,
    FilterMeshMRMVP = 0x20,
    FilterMeshLodNoVP = 0x40,
    FilterMeshLodVP = 0x80,
    /// Shadow maps are generated under this bit too.
    FilterSkeleton = 0x100,
    FilterSegRemanence = 0x200,
    FilterParticleSystem = 0x400,
    FilterFlare = 0x800,
    FilterCoarseMesh = 0x1000,
    FilterAll = 0xFFFFFFFF
};

} // namespace KV3D

/*
 * Links a tile material into the lists of its render passes and hands over its triangles for a
 * given pass.
 */
#include "wyx/3d/tessellation/tile_material.h"

#include "wyx/3d/landscape/patch_rdr_pass.h"

#include <utility>

namespace KV3D
{

void CTileMaterial::linkIntoRenderPasses()
{
    for (uint32 pass = 0; pass < KV3D_MAX_TILE_PASS; ++pass)
        if (CPatchRdrPass *rdrPass = Pass[pass].PatchRdrPass)
            Pass[pass].Next = std::exchange(rdrPass->TileLists[pass], &Pass[pass]);
}

void CTileMaterial::renderTilePass(uint32 pass, CPassTriArray &triangles) const
{
    // The lightmap pass has the same triangles as RGB0.
    triangles.append(PassFaceVectors[pass == KV3D_TILE_PASS_LIGHTMAP ? KV3D_TILE_PASS_RGB0 : pass]);
}

} // namespace KV3D

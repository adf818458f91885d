#pragma once

#include "wyx/3d/character_lod/lod_character_shape_build.h"
#include "wyx/3d/texture/lod_character_tex_info.h"

namespace KV3D
{

class CMeshMRM;
class CMeshMRMSkinned;
class CSurfaceSampler;

/// Finds, for each texel of a character LOD, the nearest point of a detailed mesh, so that the LOD can borrow that
/// mesh's textures.
class CLodTextureBuilder
{
public:
    /// Throws Exception for a build without vertices in the finite space, the only ones that set the quality scale.
    void setLod(const CLodCharacterShapeBuild &lod);

    /// False, after a warning and with `texInfo` as it was, when the LOD's table is not 32 x 32 or the mesh is empty.
    bool computeTexture(const CMesh &mesh, CLodCharacterTexInfo &texInfo) const;
    /// Leaves the geomorph vertices of the mesh at their coarser ends.
    bool computeTexture(CMeshMRM &mesh, CLodCharacterTexInfo &texInfo) const;
    bool computeTexture(const CMeshMRMSkinned &mesh, CLodCharacterTexInfo &texInfo) const;

private:
    bool computeTextureFromSamples(const CSurfaceSampler &sampler, CLodCharacterTexInfo &texInfo) const;

    CLodCharacterShapeBuild _CLod;
    /// The distance that gives the worst quality.
    float _MaxDistance = 0;
};

} // namespace KV3D

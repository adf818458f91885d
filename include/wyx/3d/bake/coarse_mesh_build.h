#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/bitmap/bitmap.h"

#include <map>
#include <span>
#include <string>
#include <vector>

namespace KV3D
{

class CMeshBase;
class CMeshGeom;

/// Packs the textures of coarse meshes into shared images, one for each texture set, and points the meshes' texture
/// coordinates at their places there.
class CCoarseMeshBuild
{
public:
    struct CCoarseMeshDesc
    {
        CMeshGeom *MeshGeom = nullptr;
        /// The shape whose materials the geometry uses.
        const CMeshBase *MeshBase = nullptr;
    };

    /// `bitmaps` has an entry for each texture set. They are made the smallest power of two in area that is at least
    /// `mulArea` times that of the textures; `coveredShare` tells how much of it was used.
    /// False, with the meshes unchanged, when the textures do not fit. Throws Exception without any image to fill,
    /// for an absurd size, and for a damaged texture file.
    static bool build(std::span<const CCoarseMeshDesc> meshes, std::vector<KVMISC::CBitmap> &bitmaps, float mulArea,
                      float &coveredShare);

    /// Repeats the outermost texels of an RGBA picture once all round, so that filtering reaches no neighbour.
    static void expandBorder(KVMISC::CBitmap &bitmap);

private:
    struct CPackedTextureDesc
    {
        /// The size in texels; once placed, the place and the size as fractions of the shared images.
        float U = 0;
        float V = 0;
        float Width = 0;
        float Height = 0;
        /// One for each texture set, all of one size, with their borders.
        std::vector<KVMISC::CBitmap> Bitmaps;
    };

    using TDescs = std::map<std::string, CPackedTextureDesc>;

    /// Returns the entries of `desc` in the order in which they are placed.
    static std::vector<CPackedTextureDesc *> collectTextures(std::span<const CCoarseMeshDesc> meshes, TDescs &desc,
                                                             uint32 setCount);
    static bool buildBitmap(std::span<const CCoarseMeshDesc> meshes, std::vector<KVMISC::CBitmap> &bitmaps,
                            float &coveredShare, TDescs &desc, float mulArea);
    static void remapCoordinates(const CCoarseMeshDesc &mesh, const TDescs &desc, uint32 setCount);
};

} // namespace KV3D

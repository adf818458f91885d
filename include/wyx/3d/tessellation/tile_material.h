#pragma once

#include "wyx/3d/tessellation/tess_vertex.h"

namespace KV3D
{

class CPassTriArray;
class CPatchRdrPass;

enum TTilePass : uint32
{
    KV3D_TILE_PASS_RGB0,
    KV3D_TILE_PASS_RGB1,
    KV3D_TILE_PASS_RGB2,
    KV3D_TILE_PASS_ADD,
    KV3D_TILE_PASS_LIGHTMAP,
    KV3D_MAX_TILE_PASS
};

/// The passes that have triangles of their own. The light map is drawn with those of the first.
constexpr uint32 NumTileFacePasses = KV3D_TILE_PASS_LIGHTMAP;

/// A vertex as one pass of one tile draws it.
struct CTessNearVertex : CTessListNode
{
    CTessBlock *Block = nullptr;
    sint32 VBIndex = 0;
    CTessVertex *SourceVertex = nullptr;
    /// In the tile; in the alpha tile, or for the first pass in the light map; in the dynamic light map.
    CUV Uv0;
    CUV Uv1;
    CUV Uv2;
};

enum TTileUvId : uint32
{
    IdUvBase,
    IdUvLeft,
    IdUvRight
};

/// A face as one pass of its tile draws it.
struct CTileFace : CTessListNode
{
    /// Indexed by TTileUvId.
    CTessNearVertex *V[3] = {};
};

/// How the picture of one pass is laid on a tile.
struct CTileUvInfo
{
    /// In quarter turns.
    uint8 Orient = 0;
    /// The biases of u and v, then the scale.
    CVector UvScaleBias{0, 0, 1};
    /// Whether only a quarter of the picture shows, and which.
    bool Is256 = false;
    uint8 UvOff = 0;
};

/// How one tile is drawn. All the faces inside the tile share it.
class CTileMaterial
{
public:
    struct CPass
    {
        /// Null when the tile does not use the pass.
        CPatchRdrPass *PatchRdrPass = nullptr;
        CTileMaterial *Owner = nullptr;
        /// In this frame's list of the render pass.
        CPass *Next = nullptr;
    };

    /// As the tile callbacks know it.
    uint64 TileID = 0;
    uint8 TileS = 0;
    uint8 TileT = 0;
    CPass Pass[KV3D_MAX_TILE_PASS];
    CTessList<CTileFace> PassFaceLists[NumTileFacePasses];
    uint32 *PassFaceVectors[NumTileFacePasses] = {};

    /// Enters the tile in this frame's lists.
    void linkIntoRenderPasses();
    void renderTilePass(uint32 pass, CPassTriArray &triangles) const;
};

} // namespace KV3D

#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/math/triangle.h"
#include "wyx/misc/math/uv.h"

namespace KV3D
{

/// Names a patch without pointing at it, so it may outlive the zone.
struct CPatchIdent
{
    uint32 ZoneId = 0;
    uint16 PatchId = 0;

    auto operator<=>(const CPatchIdent &) const = default;
};

/// A collision triangle, with the patch parameters of its corners.
struct CPatchTriangle : KVMISC::CTriangle
{
    CUV Uv0;
    CUV Uv1;
    CUV Uv2;
    CPatchIdent Patch;
};

/// The largest side of a block, in tiles.
constexpr uint32 KV_PATCH_BLOCK_MAX_QUAD = 4;

/// The tiles of a patch from column S0 up to S1 and from row T0 up to T1, ends excluded.
struct CPatchBlockId
{
    CPatchIdent Patch;
    uint8 OrderS = 0;
    uint8 OrderT = 0;
    uint8 S0 = 0;
    uint8 S1 = 0;
    uint8 T0 = 0;
    uint8 T1 = 0;

    auto operator<=>(const CPatchBlockId &) const = default;
};

/// The surface points at the tile corners of a block, from which its triangles are made on demand.
class CPatchQuadBlock
{
public:
    static constexpr uint32 RowLength = KV_PATCH_BLOCK_MAX_QUAD + 1;

    CPatchBlockId PatchBlockId;
    CVector QuadVertices[RowLength * RowLength];

    /// `quadId` is the tile's column in the block plus four times its row.
    void buildTileTriangles(uint8 quadId, CPatchTriangle triangles[2]) const;
};

} // namespace KV3D

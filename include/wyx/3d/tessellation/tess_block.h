#pragma once

#include "wyx/3d/tessellation/landscape_layer.h"
#include "wyx/3d/tessellation/tess_face.h"
#include "wyx/misc/math/axis_box.h"
#include "wyx/misc/math/rgba.h"

#include <array>
#include <memory>
#include <vector>

namespace KV3D
{

class CLandscapeVegetableBlock;

/// Recycles face vectors: arrays that hold a number of triangles, then three vertex indices for each.
class CFaceVectorPool
{
public:
    CFaceVectorPool() = default;
    CFaceVectorPool(const CFaceVectorPool &) = delete;
    CFaceVectorPool &operator=(const CFaceVectorPool &) = delete;
    ~CFaceVectorPool();

    /// The count is filled in. The array belongs to the pool.
    uint32 *allocateVector(uint32 numTri);
    void releaseVector(uint32 *faceVector);

private:
    static std::size_t getVectorBytes(uint32 sizeClass);

    std::vector<std::unique_ptr<uint32[]>> _Arrays;
    /// List k holds arrays with room for 2^k triangles.
    std::array<std::vector<uint32 *>, 33> _FreeLists;
};

/// Tiles in a tess block.
constexpr uint32 KV3D_TESSBLOCK_TILESIZE = 4;

/// The lumels of a tess block, and a border of one texel for the filtering.
constexpr uint32 KV_TILE_LIGHTMAP_SIZE = 10;
using TNearLightMap = std::array<CRGBA, KV_TILE_LIGHTMAP_SIZE * KV_TILE_LIGHTMAP_SIZE>;

/// What is drawn of 2 x 2 tiles of a patch, clipped and rebuilt as one.
class CTessBlock
{
public:
    /// Null when not built, as they are while the block is queued for rebuilding.
    uint32 *Far0FaceVector = nullptr;
    uint32 *Far1FaceVector = nullptr;

    KVMISC::CAxisBox Box;
    KVMISC::CBoundSphere Sphere;
    bool BoxEmpty = true;
    bool OutOfView = true;
    /// Too far for any of the tiles to show.
    bool BeyondTileDist = false;
    /// Too near for any of the fading far pass to show.
    bool InsideTileDist = false;

    CTessList<CTessFarVertex> FarVerts;
    CTessList<CTessNearVertex> NearVertexList;
    CTessList<CTessFaceRender> FarFaces;
    CTileMaterial *TileMaterials[KV3D_TESSBLOCK_TILESIZE] = {};
    /// Faces plus tile materials.
    sint32 UseCount = 0;
    sint32 TileMaterialCount = 0;

    uint32 LightMapId = 0;
    sint32 LightMapRefCount = 0;
    CPatchRdrPass *LightMapPass = nullptr;
    std::unique_ptr<CLandscapeVegetableBlock> Vegetation;

    CTessBlock();
    CTessBlock(const CTessBlock &) = delete;
    CTessBlock &operator=(const CTessBlock &) = delete;
    ~CTessBlock();

    void setPatch(CPatch *patch) { _Patch = patch; }
    CPatch *getPatch() const { return _Patch; }

    void releaseVegetableBlock();

    /// Grows the box, which never shrinks. Follow with updateSphere.
    void addPoint(const CVector &point);
    void updateSphere();

    void clearClipFlags() { OutOfView = BeyondTileDist = InsideTileDist = false; }
    void setOutOfView() { OutOfView = true; }
    /// Against the planes of CLandscapeGlobals.
    void clip();
    void clipTileDistance(const CVector &eye, float tileDistNear, float farTransition);
    bool isVisibleIn(TLandscapeLayer layer) const
    {
        return !OutOfView && !(layer == TLandscapeLayer::Far1 ? InsideTileDist : BeyondTileDist);
    }

    // Creating also fills. An empty list gets no vector.

    void createFaceVector(TLandscapeLayer layer, CFaceVectorPool &pool);
    void refillFaceVector(TLandscapeLayer layer);
    void deleteFaceVector(TLandscapeLayer layer, CFaceVectorPool &pool);

    /// Drops the face vectors and links the block after `root`, unless it is queued already.
    void queueForRebuild(CTessBlock &root, CFaceVectorPool &pool);
    void unqueue();
    CTessBlock *getNextToModify() const { return _NextModified; }

private:
    CPatch *_Patch = nullptr;
    CTessBlock *_PrevModified = nullptr;
    CTessBlock *_NextModified = nullptr;
};

} // namespace KV3D

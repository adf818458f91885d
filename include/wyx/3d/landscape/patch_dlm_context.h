#pragma once

#include "wyx/3d/container/tess_list.h"
#include "wyx/3d/types.h"
#include "wyx/misc/math/axis_box.h"
#include "wyx/misc/math/int_rect.h"
#include "wyx/misc/math/rgba.h"
#include "wyx/misc/math/uv.h"

#include <span>
#include <vector>

namespace KV3D
{

class CPatch;
class CPointLight;
class CTextureDLM;

/// A dynamic light, made ready for one frame of the landscape.
class CPatchDLMPointLight
{
public:
    /// From 0 to 255.
    float R = 0;
    float G = 0;
    float B = 0;
    bool IsSpot = false;
    CVector Pos;
    CVector Dir;
    /// Full strength from CosMax up and within AttMin; none from CosMin down and beyond AttMax.
    float CosMax = -1;
    float CosMin = -2;
    float AttMax = 0;
    float AttMin = 0;
    /// Around all that the light reaches.
    KVMISC::CBoundSphere BSphere;
    KVMISC::CAxisBox BBox;

    /// The light is cut off at `maxAttEnd`.
    void compile(const CPointLight &light, CRGBA landDiffuse, float maxAttEnd);
    /// From 0 to 1.
    float computeFactor(const CVector &position, const CVector &normal) const;

private:
    KVMISC::CBoundSphere computeBSphere() const;
};

/// The dynamic light map of a patch: a colour for each tile corner, and a place in the shared texture.
class CPatchDLMContext : public CTessListNode
{
public:
    /// What the light is multiplied by on its way to the texture.
    enum TCompileType
    {
        ModulateTileColors,
        ModulateFarColors,
        ModulateConstant,
        CopyOnly
    };

    /// Where the texture had no room, these lead to its black texel.
    float DLMUScale = 0;
    float DLMVScale = 0;
    float DLMUBias = 1;
    float DLMVBias = 1;
    /// The same rectangle in 255ths, rounded inward.
    uint8 MinU8 = 0;
    uint8 MaxU8 = 0;
    uint8 MinV8 = 0;
    uint8 MaxV8 = 0;

    /// Each light holds a reference on the context until the next frame ends.
    uint32 PrevFrameLightCount = 0;
    uint32 FrameLightCount = 0;

    /// The context is in `ctxList` for as long as it lives. All three must outlive it.
    CPatchDLMContext(CPatch &patch, CTextureDLM &textureDLM, CTessList<CPatchDLMContext> &ctxList);
    CPatchDLMContext(const CPatchDLMContext &) = delete;
    ~CPatchDLMContext();

    CPatch &getPatch() const { return _Patch; }
    /// From the parameters of the patch to the texture.
    CUV mapUV(const CUV &point) const { return {DLMUBias + DLMUScale * point.u, DLMVBias + DLMVScale * point.v}; }
    uint32 getMemorySize() const;

    /// To follow the tiles or the tile colours of the patch when they change.
    void computeFarTileColors();

    void clearLighting();
    void addPointLightInfluence(const CPatchDLMPointLight &light);
    /// Writes the light map into the texture.
    void compileLighting(TCompileType mode, CRGBA constant = CRGBA::White);

private:
    struct CVertex
    {
        CVector Pos;
        CVector Normal;
    };

    /// Stored father first, so that a miss skips `NSkips` entries. A leaf bounds the block of 2 x 2 tiles at X, Y.
    struct CCluster
    {
        KVMISC::CBoundSphere BSphere;
        uint32 NSkips = 0;
        uint16 X = 0;
        uint16 Y = 0;
    };

    struct CGridSize
    {
        uint32 Width;
        uint32 Height;
    };

    void placeInTexture(CTextureDLM &textureDLM);
    void computeVertices();
    void buildClusters();
    KVMISC::CAxisBox appendCluster(std::span<const CGridSize> levels, uint32 x, uint32 y);

    CPatch &_Patch;
    CTessList<CPatchDLMContext> &_DLMContextList;
    /// Null when it had no room.
    CTextureDLM *_DLMTexture = nullptr;
    KVMISC::CIntRect _Rect;
    std::vector<CVertex> _Vertices;
    std::vector<CRGBA> _LightMap;
    std::vector<CCluster> _Clusters;
    /// The far passes add the light to the lit image, so it must carry the ground's colour.
    std::vector<CRGBA> _FarTileColors;
    bool _LightMapIsBlack = true;
    bool _TextureIsBlack = false;
};

} // namespace KV3D

#pragma once

#include "wyx/3d/cloud/slice_grid.h"
#include "wyx/3d/texture/texture_mem.h"
#include "wyx/misc/math/rgba.h"
#include "wyx/misc/math/vector.h"

#include <array>
#include <vector>

namespace KV3D
{

class CCloudRenderTargets;
class CCloudScape;
class CCloudShapeMask;
class CMaterial;
class CSlicedNoise;
class IDriver;

/// One cloud of a sky: a box, in the space of a viewer at the origin, whose density is a stack of horizontal slices.
///
/// An update takes two half steps. The first drifts the noise (`animNoise`) and draws the density into the shared
/// density texture (`generate`); the second lights the slices from the top down (`light`) and draws them, as the viewer
/// sees them, into a small billboard (`renderBillboard`). On screen the cloud is a quad facing the viewer that fades
/// from the billboard before to the newest one (`display`). Only the two billboards belong to the cloud; every other
/// texture is shared, and the scape's quad buffer and materials serve each pass.
///
/// Copies share the billboards.
class CCloudVolume
{
public:
    /// Borrows the scape, which must outlive it.
    explicit CCloudVolume(CCloudScape *scape);

    /// Slices of w x h, d of them, each rounded up to a power of two; `octaves` layers of noise from `noiseScale`.
    /// Nothing when already done.
    void init(uint32 width, uint32 height, uint32 depth, float noiseScale, uint32 octaves);

    /// Both billboards become 4 x 4 and transparent.
    void reset();
    /// Octave i moves 2^i times as fast as the first; `driftStep` plays no part.
    void animNoise(double shapeStep, double driftStep);
    void generate(CSlicedNoise &noise);
    void light();
    /// Swaps the billboards and draws the lit cloud into the newest, of size x size.
    void renderBillboard(uint32 size);
    /// Draws the slices as horizontal quads in world space, top first. Nothing without a material.
    void renderSlices(CMaterial *material);
    /// With the matrices that the scape's `render` set up.
    void display();
    /// Draws the shared density texture in the bottom left, for inspection.
    void displayNoiseDebug();

    /// The camera and frustum of a box seen from `viewer`: its axes, then the extent of the box on the plane at `near`.
    struct CBillboardView
    {
        KVMISC::CVector Right;
        KVMISC::CVector Forward;
        KVMISC::CVector Up;
        float Left = 0;
        float RightEdge = 0;
        float Top = 0;
        float Bottom = 0;
        float Near = 0;
        float Far = 0;
    };
    static CBillboardView computeBillboard(const KVMISC::CVector &viewer, const KVMISC::CVector &centre,
                                           const KVMISC::CVector &size);

    void setSharedTargets(CCloudRenderTargets *targets, CCloudShapeMask *mask)
    {
        _RenderTargets = targets;
        _ShapeMask = mask;
    }

    KVMISC::CVector getCentre() const { return Position + Size / 2; }
    uint32 getBillboardSize(uint32 which) const { return _Billboards.at(which).Size; }
    /// 0 is the newest billboard, 1 the one before; null until `reset`.
    CTextureMem *getBillboardTexture(uint32 which) const { return _Billboards.at(which).Texture; }
    bool holdsDriverData() const;
    const std::vector<double> &getNoiseStart(uint32 axis) const { return _NoiseStart.at(axis); }

    /// Seconds since the newest billboard, and the length of the fade to it.
    double BillboardTime = 0;
    double BillboardPeriod = 0;
    KVMISC::CRGBA DiffuseColor = KVMISC::CRGBA::White;
    KVMISC::CRGBA AmbientColor{120, 140, 160, 255};
    /// 0 hidden, 255 full.
    uint8 Alpha = 255;
    /// 0 up to 300 units away on the ground, 255 beyond 400.
    uint8 DistanceFade = 0;
    uint8 PreviousAlpha = 255;
    KVMISC::CVector Size;
    /// The minimum corner of the box.
    KVMISC::CVector Position;
    float LastX = 0;
    /// While not 0 the cloud is not shown: it has just moved, and its billboards show where it was.
    uint8 WrapCountdown = 0;

private:
    struct CBillboard
    {
        uint32 Size = 0;
        KVMISC::CCountedPtr<CTextureMem> Texture;
    };

    void setQuad(const std::array<KVMISC::CVector, 4> &positions, const std::array<KVMISC::CUV, 4> &uvs);
    void setQuadPositions(const std::array<KVMISC::CVector, 4> &positions);
    void setupOrthoMatrices();
    void wrapNoiseStarts(const CSliceGrid &grid);
    void clearBillboard(const CBillboard &billboard);
    void makeBillboardTexture(CBillboard &billboard, uint32 size);
    std::array<KVMISC::CVector, 4> computeCorners(const KVMISC::CVector &centre) const;

    uint32 _SliceWidth = 0;
    uint32 _SliceHeight = 0;
    uint32 _Depth = 0;
    CSliceGrid _Grid;
    float _NoiseScale = 0;
    uint32 _OctaveCount = 0;
    /// u, v and w of each octave.
    std::array<std::vector<double>, 3> _NoiseStart;
    CCloudScape *_Scape;
    CCloudRenderTargets *_RenderTargets = nullptr;
    CCloudShapeMask *_ShapeMask = nullptr;
    /// The newest, then the one before.
    std::array<CBillboard, 2> _Billboards;
    KVMISC::CVector _BillboardViewer;
    KVMISC::CVector _NewCentre;
    KVMISC::CVector _OldCentre;
    IDriver *_Driver;
};

} // namespace KV3D

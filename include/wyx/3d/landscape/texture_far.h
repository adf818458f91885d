#pragma once

#include "wyx/3d/landscape/far_mapping.h"
#include "wyx/3d/landscape/patch_triangle.h"
#include "wyx/3d/texture/texture.h"

#include <array>
#include <deque>
#include <map>
#include <utility>

namespace KV3D
{

class CFarTileBank;
class CPatch;

constexpr uint32 KV_MAX_FAR_PATCH_EDGE = 64;
/// Widths from 64 down to 2, each from 1 to 8 times the height.
constexpr uint32 KV_NUM_FAR_PATCH_EDGE_LEVEL = 6;
constexpr uint32 KV_NUM_FAR_RECTANGLE_RATIO = 4;

/// Holds the lit images of distant patches. At far levels 1, 2 and 3 a tile is 4, 2 and 1 texels wide. The images are
/// painted when the driver asks for them, so a patch must be removed before it is released.
class CTextureFar : public ITexture
{
public:
    KVMISC_CLASS_NAME(CTextureFar)

    static constexpr uint32 Side = 512;

    /// The bank is borrowed.
    explicit CTextureFar(const CFarTileBank &bank);
    CTextureFar(const CTextureFar &) = delete;

    static uint32 countTexels(const CPatch &patch, uint32 farIndex);

    /// 0 when a free rectangle fits exactly, else the area of the smallest that could be cut up; -1 without room.
    sint32 tryAllocatePatch(const CPatch *patch, uint32 farIndex) const;
    /// There must be room.
    CFarMapping allocatePatch(const CPatch *patch, uint32 farIndex);
    /// Free rectangles are never joined again.
    void removePatch(const CPatch *patch, uint32 farIndex);
    /// Paints the image of the patch again at the next generation.
    void touchPatch(const CPatch *patch, uint32 farIndex);

    // Lighting the images again, one at a time

    void startPatchULTouch() { _ItULPatch = _PatchToPosMap.begin(); }
    bool endPatchULTouch() const { return _ItULPatch == _PatchToPosMap.end(); }
    /// Returns the number of texels.
    uint32 touchPatchULAndNext();

    void doGenerate(bool async = false) override;
    void serial(IStream & /*stream*/) override {}

private:
    /// The patch and the far level.
    using CFarPatchId = std::pair<CPatchIdent, uint32>;
    using CFarTexelPos = std::pair<sint32, sint32>;
    using TPatchMap = std::map<CFarPatchId, KVMISC::CIntRect>;

    struct CImage
    {
        const CPatch *Patch = nullptr;
        uint32 FarIndex = 0;
    };

    struct CSize
    {
        uint32 Width;
        uint32 Height;
    };

    static CSize getImageSize(const CPatch &patch, uint32 farIndex);
    static uint32 getFreeListId(CSize size);
    static bool getUpperSize(CSize &size);

    CFarTexelPos takeFreeSpace(CSize size);
    void recursSplitNext(CSize size);
    void rebuildPatch(CFarTexelPos position, const CImage &image);

    const CFarTileBank &_Bank;
    TPatchMap _PatchToPosMap;
    std::map<CFarTexelPos, CImage> _PosToPatchMap;
    std::array<std::deque<CFarTexelPos>, KV_NUM_FAR_PATCH_EDGE_LEVEL * KV_NUM_FAR_RECTANGLE_RATIO> _FreeSpaces;
    TPatchMap::const_iterator _ItULPatch = _PatchToPosMap.end();
};

} // namespace KV3D

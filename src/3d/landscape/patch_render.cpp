// Choosing how a patch is drawn in a frame, and handing its triangles to the render passes.

#include "wyx/3d/landscape/landscape.h"
#include "wyx/3d/landscape/patch.h"
#include "wyx/3d/landscape/texture_far.h"
#include "wyx/3d/tessellation/landscape_globals.h"

#include <array>
#include <utility>

using namespace KVMISC;

namespace KV3D
{
namespace
{

using TGlobals = CLandscapeGlobals;

constexpr sint32 LastFarLevel = 3;

/// Where a level below the last gives way to the next.
float endOfFarLevel(sint32 level)
{
    return level == 0 ? TGlobals::TileDistNear : level == 1 ? TGlobals::FarDist2 : TGlobals::FarDist3;
}

} // namespace

// Picks the level for the nearest point of the sphere, and a second level if the patch reaches
// into the fade towards the next one. It updates the images and the fade range but leaves Far0 and
// Far1 to the caller, who may still need the old levels.
void CPatch::computeNewFar(const CBoundSphere &sphere, sint32 &newFar0, sint32 &newFar1)
{
    // The distance to the nearest point of the sphere, negative when the centre of refinement is
    // inside it.
    const float distance = (TGlobals::RefineCenter - sphere.Center).norm() - sphere.Radius;
    newFar0 = 0;
    while (newFar0 < LastFarLevel && !(distance < endOfFarLevel(newFar0)))
        ++newFar0;
    // True if the farthest point, at distance + 2 * radius, lies past the start of the fade. With
    // an end of 100, a fade of 10 and a radius of 20, a distance of 55 reaches 95 and counts,
    // while 45 reaches only 85 and does not.
    const bool reachesTransition =
        newFar0 < LastFarLevel && distance - endOfFarLevel(newFar0) > -(2 * sphere.Radius + TGlobals::FarFadeWidth);
    newFar1 = reachesTransition ? newFar0 + 1 : 0;

    if (newFar0 == Far0 && newFar1 == Far1)
        return;
    changeFarImages(newFar0, newFar1);
    if (newFar1 > 0)
    {
        const float end = endOfFarLevel(newFar0);
        const float start = end - TGlobals::FarFadeWidth;
        // The range is kept in squared distances: an end of 100 and a fade of 10 give a minimum of
        // 8100 and a factor of 1 / 1900.
        TransitionSqrMin = start * start;
        OOTransitionSqrDelta = 1 / (end * end - TransitionSqrMin);
    }
}

// An image that merely changes its role is kept, since painting one is costly.
void CPatch::changeFarImages(sint32 newFar0, sint32 newFar1)
{
    // Going from levels 1 and 2 to 2 and 3 frees only the image of level 1. That of level 2 moves
    // from the second role to the first, and level 3 is fetched below.
    for (const auto &[level, image] : {std::pair(Far0, _Far0Image), std::pair(Far1, _Far1Image)})
        if (level > 0 && level != newFar0 && level != newFar1)
            _Landscape->freeFarRenderPass(this, image.Pass, level);

    // The old images are captured by value, because _Far0Image is already overwritten when the
    // image for `newFar1` is looked up.
    const auto imageFor = [&, old0 = _Far0Image, old1 = _Far1Image](sint32 level)
    {
        CFarImage image;
        if (level > 0 && (level == Far0 || level == Far1))
            image = level == Far0 ? old0 : old1;
        else if (level > 0)
            image.Pass = _Landscape->getFarRenderPass(this, level, image.Mapping);
        return image;
    };
    _Far0Image = imageFor(newFar0);
    _Far1Image = imageFor(newFar1);
}

void CPatch::touchFarImages() const
{
    for (const auto &[level, image] : {std::pair(Far0, _Far0Image), std::pair(Far1, _Far1Image)})
        if (level > 0)
            static_cast<CTextureFar &>(*image.Pass->TextureDiffuse).touchPatch(this, level);
}

void CPatch::freeFarRenderPasses()
{
    // The levels are reset only after this call, which reads them to know which images to free.
    changeFarImages(Unclassified, Unclassified);
    Far0 = Far1 = Unclassified;
}

void CPatch::resetRenderFarAndDeleteVBFV()
{
    // The buffers go first, while Far0 and Far1 still hold the levels they were built for.
    if (!isRenderClipped())
        updateVBForClip(true);
    Zone->markPatchClipped(PatchId);
    freeFarRenderPasses();
}

// Brings the levels and their images up to date without touching vertex buffers or face vectors,
// unlike updateFarLevels.
void CPatch::updateFarLevelsOnly(const CBoundSphere &sphere)
{
    sint32 newFar0 = 0;
    sint32 newFar1 = 0;
    computeNewFar(sphere, newFar0, newFar1);
    Far0 = newFar0;
    Far1 = newFar1;
}

void CPatch::updateVBForClip(bool clipped)
{
    for (const TLandscapeLayer layer : LandscapeLayers)
        clipped ? deleteVBAndFaceVector(layer) : allocateVBAndFaceVector(layer);
    // Comes after the deletes, which release vertices only for blocks that still count as drawn.
    // Later, updateBlockVisibility sees these blocks as newly drawn once they come into view, and
    // fills them.
    if (clipped)
        for (CTessBlock &block : TessBlocks)
            block.setOutOfView();
}

void CPatch::preRender(const CBoundSphere &sphere)
{
    // Must come first: the pass lists and the visibility of the blocks below both depend on the
    // new levels.
    updateFarLevels(sphere);
    if (Far0 > 0)
        _Far0Image.Pass->Far0Patches.push_back(this);
    if (Far1 > 0)
        _Far1Image.Pass->Far1Patches.push_back(this);

    for (CTessBlock &block : TessBlocks)
    {
        updateBlockVisibility(block);
        if (drawsBlock(block, TLandscapeLayer::Tile))
            for (CTileMaterial *material : block.TileMaterials)
                if (material)
                    material->linkIntoRenderPasses();
    }
}

void CPatch::updateFarLevels(const CBoundSphere &sphere)
{
    sint32 newFar0 = 0;
    sint32 newFar1 = 0;
    computeNewFar(sphere, newFar0, newFar1);

    const bool changeFar0 = newFar0 != Far0;
    // True when the patch enters or leaves level 0, or had no level yet; all layers are then
    // rebuilt. Going from levels 1 and 2 to 2 and 0 is no such change: the Far1 layer is rebuilt
    // and Far0 only gets new vertex contents.
    const bool changeTileMode = changeFar0 && (newFar0 == 0 || Far0 <= 0);
    const auto isRebuilt = [changeTileMode, changeFar1 = newFar1 != Far1](TLandscapeLayer layer)
    { return changeTileMode || (changeFar1 && layer == TLandscapeLayer::Far1); };

    // Deleting has to happen under the old levels and allocating under the new ones, since the
    // levels decide which layers there are to release or create.
    for (const TLandscapeLayer layer : LandscapeLayers)
        if (isRebuilt(layer))
            deleteVBAndFaceVector(layer);
    Far0 = newFar0;
    Far1 = newFar1;
    for (const TLandscapeLayer layer : LandscapeLayers)
        if (isRebuilt(layer))
            allocateVBAndFaceVector(layer);

    // From one image to another, only the texture coordinates change.
    if (changeFar0 && !changeTileMode)
        fillVB(TLandscapeLayer::Far0);
}

void CPatch::updateBlockVisibility(CTessBlock &block)
{
    // Recorded before the clip flags change, so that the loop at the end acts only on layers whose
    // state flips.
    std::array<bool, LandscapeLayers.size()> wasDrawn{};
    for (const TLandscapeLayer layer : LandscapeLayers)
        wasDrawn[size_t(layer)] = drawsBlock(block, layer);

    // A block that nothing uses is put out of view without a clip test.
    if (block.UseCount == 0)
        block.setOutOfView();
    else
    {
        block.clearClipFlags();
        block.clip();
        // Only here does the patch fade from tiles to its first far image, so blocks are also
        // tested against the distance at which tiles end.
        if (Far0 == 0 && Far1 == 1)
            block.clipTileDistance(TGlobals::RefineCenter, TGlobals::TileDistNear, TGlobals::FarFadeWidth);
    }

    for (const TLandscapeLayer layer : LandscapeLayers)
    {
        const bool isDrawn = drawsBlock(block, layer);
        if (isDrawn == wasDrawn[size_t(layer)])
            continue;
        // Vertices are allocated or released only on a change. A newly drawn block must also be
        // filled, as its vertices and faces were not kept up while it was hidden.
        updateVBAlloc(block, layer, isDrawn);
        if (isDrawn)
        {
            fillBlockVB(block, layer);
            block.refillFaceVector(layer);
        }
    }
}

// Vertices are allocated for drawn blocks only, but each block gets its face vector, so
// updateBlockVisibility merely has to refill it when the block comes into view.
void CPatch::allocateVBAndFaceVector(TLandscapeLayer layer)
{
    if (!drawsLayer(layer))
        return;
    forEachDrawnBlock(*this, layer, [&](CTessBlock &block) { updateVBAlloc(block, layer, true); });
    MasterBlock.createFaceVector(layer, _Landscape->getFaceVectorPool());
    for (CTessBlock &block : TessBlocks)
        block.createFaceVector(layer, _Landscape->getFaceVectorPool());
    fillVB(layer);
}

void CPatch::deleteVBAndFaceVector(TLandscapeLayer layer)
{
    if (!drawsLayer(layer))
        return;
    forEachDrawnBlock(*this, layer, [&](CTessBlock &block) { updateVBAlloc(block, layer, false); });
    MasterBlock.deleteFaceVector(layer, _Landscape->getFaceVectorPool());
    for (CTessBlock &block : TessBlocks)
        block.deleteFaceVector(layer, _Landscape->getFaceVectorPool());
}

void CPatch::refreshTessBlockFaceVectors(CTessBlock &block)
{
    // A clipped patch has no face vectors to refresh; updateVBForClip creates them when it becomes
    // visible again.
    for (const TLandscapeLayer layer : LandscapeLayers)
        if (!isRenderClipped() && drawsLayer(layer))
            block.createFaceVector(layer, _Landscape->getFaceVectorPool());
}

void CPatch::renderFar0(CPassTriArray &triangles) const
{
    // A block without a face vector is harmless here, since append ignores null.
    forEachDrawnBlock(*this, TLandscapeLayer::Far0,
                      [&](const CTessBlock &block) { triangles.append(block.Far0FaceVector); });
}

void CPatch::renderFar1(CPassTriArray &triangles) const
{
    forEachDrawnBlock(*this, TLandscapeLayer::Far1,
                      [&](const CTessBlock &block) { triangles.append(block.Far1FaceVector); });
}

} // namespace KV3D

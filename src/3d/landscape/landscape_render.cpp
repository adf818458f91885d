// A frame of the landscape.

#include "light_arithmetic.h"
#include "wyx/3d/driver/driver.h"
#include "wyx/3d/landscape/landscape.h"
#include "wyx/3d/landscape/landscape_model.h"
#include "wyx/3d/landscape/patch_dlm_context.h"
#include "wyx/3d/landscape/texture_dlm.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/tessellation/landscape_globals.h"
#include "wyx/3d/vegetation/vegetable_manager.h"
#include "wyx/misc/runtime/h_timer.h"

#include <algorithm>
#include <utility>

namespace KV3D
{
namespace
{

using TBlend = CMaterial::TBlend;
using TOperator = CMaterial::TTexOperator;
using TSource = CMaterial::TTexSource;

// Index of the second vertex program of the tile layer. The allocator builds it for that layer
// alone, so the far layers have nothing at this index.
constexpr uint32 LightMapProgram = 1;
/// The set of coordinates in which the tile vertices address the dynamic light map.
constexpr uint32 DLMUvSet = 2;

/// A second argument is always the previous stage.
void setColorStage(CMaterial &material, uint32 stage, TOperator op, TSource source)
{
    material.texEnvOpRGB(stage, op);
    material.texEnvArg0RGB(stage, source, CMaterial::SrcColor);
    material.texEnvArg1RGB(stage, TSource::Previous, CMaterial::SrcColor);
}

// The alpha twin of setColorStage. The two are set apart because several passes take their colour
// from one stage and their alpha from another.
void setAlphaStage(CMaterial &material, uint32 stage, TOperator op, TSource source)
{
    material.texEnvOpAlpha(stage, op);
    material.texEnvArg0Alpha(stage, source, CMaterial::SrcAlpha);
    material.texEnvArg1Alpha(stage, TSource::Previous, CMaterial::SrcAlpha);
}

void removeTextures(CMaterial &material)
{
    for (uint32 stage = 0; stage < IDRV_MAT_MAXTEXTURES; ++stage)
        material.setTexture(stage, nullptr);
}

// Sets the blending and the two texture stages for one tile pass, while the callers supply the
// textures afterwards. Both stages start out as plain Replace with their own texture, and the
// branches then change just what the pass needs to differ.
void setupTileMaterial(CMaterial &material, TTilePass pass)
{
    // Has to come first: the RGB0 pass sets texture 0 alone, so a texture left in stage 1 by an
    // earlier use would replace the picture of stage 0.
    removeTextures(material);
    for (uint32 stage = 0; stage < 2; ++stage)
    {
        setColorStage(material, stage, TOperator::Replace, TSource::Texture);
        setAlphaStage(material, stage, TOperator::Replace, TSource::Texture);
    }

    // RGB0 lays down the opaque ground, and the later passes are combined with what it drew.
    material.setBlend(pass != KV3D_TILE_PASS_RGB0);
    if (pass == KV3D_TILE_PASS_RGB1 || pass == KV3D_TILE_PASS_RGB2)
    {
        // The colour comes from the picture in stage 0 and the alpha from the mask in stage 1, so
        // the picture fades over the layers below along the mask. With an alpha of 0.25, a quarter
        // of the new picture is mixed with three quarters of the old colour.
        material.setBlendFunc(TBlend::SrcAlpha, TBlend::InvSrcAlpha);
        setColorStage(material, 1, TOperator::Replace, TSource::Previous);
    }
    else if (pass == KV3D_TILE_PASS_ADD)
    {
        // Adds the picture, scaled by alpha, to what is there. Stage 0 starts from a constant
        // alpha of 1, so the picture's own alpha is ignored and the mask in stage 1 alone sets the
        // strength.
        material.setBlendFunc(TBlend::SrcAlpha, TBlend::One);
        material.texConstantColor(0, CRGBA::White);
        setAlphaStage(material, 0, TOperator::Replace, TSource::Constant);
        setColorStage(material, 1, TOperator::Replace, TSource::Previous);
        setAlphaStage(material, 1, TOperator::Modulate, TSource::Texture);
    }
    else if (pass == KV3D_TILE_PASS_LIGHTMAP)
    {
        // Multiplies the frame buffer by the source colour. That source is the sum of the dynamic
        // light map in stage 0 and the texture in stage 1, so the lights are added together before
        // they darken or keep the ground.
        material.setBlendFunc(TBlend::Zero, TBlend::SrcColor);
        setColorStage(material, 1, TOperator::Add, TSource::Texture);
    }
}

void setFogColor(IDriver &driver, CRGBA color)
{
    driver.setupFog(driver.getFogStart(), driver.getFogEnd(), color);
}

// Follows the linked list that the render pass keeps for this tile pass and lets the owner of each
// entry add its triangles. It only appends, so the array must be empty beforehand if the triangles
// are to be drawn with one pair of textures.
void appendTiles(const CPatchRdrPass &rdrPass, TTilePass pass, CPassTriArray &triangles)
{
    for (const CTileMaterial::CPass *entry = rdrPass.TileLists[pass]; entry; entry = entry->Next)
        entry->Owner->renderTilePass(pass, triangles);
}

/// For the patches in view that `wanted` picks.
template <class Predicate>
void compileDynamicLighting(const CTessList<CPatchDLMContext> &contexts, Predicate wanted,
                            CPatchDLMContext::TCompileType mode, CRGBA constant = CRGBA::White)
{
    // The clip test comes first, so a patch outside the view costs no lighting work. The constant
    // matters to ModulateConstant, and the other callers leave it white.
    for (CPatchDLMContext *context : contexts)
        if (!context->getPatch().isRenderClipped() && wanted(context->getPatch()))
            context->compileLighting(mode, constant);
}

} // namespace

// The far material adds the dynamic light map in stage 1 to the far image in stage 0, and takes
// its alpha from the vertices. That alpha is what fades the Far1 layer, for which renderFarLayer
// turns blending on.
void CLandscape::initMaterials()
{
    _TileMaterial.initUnlit();
    _FarMaterial.initUnlit();
    _FarMaterial.setBlendFunc(TBlend::SrcAlpha, TBlend::InvSrcAlpha);
    setColorStage(_FarMaterial, 0, TOperator::Replace, TSource::Texture);
    setColorStage(_FarMaterial, 1, TOperator::Add, TSource::Texture);
    for (uint32 stage = 0; stage < 2; ++stage)
        setAlphaStage(_FarMaterial, stage, TOperator::Replace, TSource::Diffuse);
}

void CLandscape::setDepthFunction(CMaterial::TZFunc function)
{
    _TileMaterial.setZFunc(function);
    _FarMaterial.setZFunc(function);
}

void CLandscape::setDriver(IDriver *drv)
{
    kvassert(drv);
    // For the driver already in use nothing is rebuilt, so the far images are not uploaded again.
    if (!drv || drv == _Driver)
        return;
    _Driver = drv;
    _VertexProgramOn = CVertexProgramLandscape::isUsableOn(*drv);
    // Plants need both the vertex programs and room for their unlit vertices in one hardware
    // buffer. The flag is therefore worked out after _VertexProgramOn.
    _VegetableDriverOk = _VertexProgramOn && drv->getMaxHardwareVertexCount() >= MaxUnlitVegetableVertices;

    // They keep no pixels, and this driver has none of their images.
    for (CPatchRdrPass &pass : _FarRenderPasses)
        pass.TextureDiffuse->touch();
    requireRenderData();
    regrowVegetation();
}

void CLandscape::clip(const CVector &refineCenter, const std::vector<CPlane> &pyramid)
{
    requireRenderData();
    const CUpdateScope update(*this, refineCenter);
    for (const auto &[zoneId, zone] : _Zones)
        zone->clip(pyramid);
    // Clipping the zones must leave no tess block waiting in the list of blocks to modify.
    kvassertAs(!_TessBlockModificationRoot.getNextToModify(), "_TessBlockModificationRoot.getNextToModify()==NULL");
}

// Works in two halves. While the vertex buffers are locked, the zones are prepared, lost buffers
// are refilled and, without vertex programs, the geomorph is computed into them. After the unlock
// come the tiles, the far layers and last the vegetation. Nothing may write vertices in the second
// half, because activating a buffer that is still locked fails its assertion.
void CLandscape::render(const CVector &refineCenter, const CVector &frontVector, TClipPlanes pyramid,
                        bool doTileAddPass)
{
    IDriver *const driver = _Driver;
    kvassert(driver);
    if (!driver)
        return unlockBuffers(true);
    IDrawingObserver *const observer = OwnerModel ? OwnerModel->getOwnerScene()->getDrawingObserver() : nullptr;
    if (observer)
        observer->beginDrawing();

    prepareGlobalsAndLock(refineCenter);
    resetRenderPasses();
    preRenderZones(pyramid);
    refillLostBuffers();
    if (!_VertexProgramOn)
    {
        KV_TIMED_SCOPE("KV3D_Landscape_Render_SoftGeomorph");
        // Comes after the refill, which would otherwise overwrite the morphed positions and
        // alphas. With vertex programs the hardware does this work.
        forEachPatch(&CPatch::computeSoftwareGeomorphAndAlpha);
    }
    unlockBuffers(true);

    renderTiles(*driver, doTileAddPass);
    renderFars(*driver);
    // Between frames the materials hold no texture, as releaseTiles may drop the render passes
    // that these came from.
    removeTextures(_TileMaterial);
    removeTextures(_FarMaterial);
    // What is drawn next must not run through the landscape's program.
    if (_VertexProgramOn)
        driver->activeVertexProgram(nullptr);
    if (observer)
        observer->endDrawing();

    // Comes after the ground because it compiles the light maps again in another mode, for patches
    // whose tiles may have just been drawn with them.
    renderVegetation(*driver, refineCenter, frontVector, pyramid);
}

void CLandscape::resetRenderPasses()
{
    KV_TIMED_SCOPE("KV3D_Landscape_Render_Clear");
    std::ranges::for_each(_FarRenderPasses, &CPatchRdrPass::resetTriList);
    std::ranges::for_each(_TileRenderPasses, &CPatchRdrPass::resetTriList);
    std::ranges::for_each(_TextureNears, &CPatchRdrPass::resetTriList);
}

void CLandscape::preRenderZones(TClipPlanes pyramid)
{
    KV_TIMED_SCOPE("KV3D_Landscape_Render_PreRender");
    // Written before the zones are visited, so that their work sees the planes of this frame. The
    // counter below gives them a number that differs from the last frame's.
    std::ranges::copy(pyramid, CLandscapeGlobals::ClipPlanes);
    ++_RenderCount;
    for (const auto &[zoneId, zone] : _Zones)
        zone->preRender(_RenderCount);
}

// Refills the visible patches when the contents of a buffer cannot be relied on: after a changed
// threshold, a request, a lost buffer or a reallocation. It runs after preRenderZones, so that a
// buffer which grew there is caught in the same frame.
void CLandscape::refillLostBuffers()
{
    KV_TIMED_SCOPE("KV3D_Landscape_Render_Refill");
    // With vertex programs, the threshold is part of what the vertices hold.
    bool mustRefill = std::exchange(_VPThresholdChanged, false) && _VertexProgramOn;
    // Both flags are cleared whether or not they lead to a refill, since the exchange is evaluated
    // before it is combined.
    mustRefill |= std::exchange(_MustRefillBuffers, false);
    // No early exit, even once a refill is certain: the mark of every allocator has to be reset,
    // or the next frame would refill for nothing.
    for (CLandscapeVBAllocator &allocator : _VBAllocators)
    {
        allocator.checkVertexBufferResident();
        mustRefill |= allocator.reallocationOccurs();
        allocator.resetReallocation();
    }
    if (!mustRefill)
        return;

    // The pointers into the buffers may be stale after a reallocation, so the buffers are locked
    // afresh before anything is written.
    unlockBuffers(true);
    lockBuffers();
    forEachPatch(&CPatch::fillVBIfVisible);
}

void CLandscape::activateLayer(IDriver &driver, TLandscapeLayer layer, uint32 vpId)
{
    CLandscapeVBAllocator &allocator = getVBAllocator(layer);
    allocator.activate(vpId);

    // Where programs share their constants, those loaded for the first hold for the whole frame.
    const bool isFirst = layer == TLandscapeLayer::Tile && vpId == 0;
    const CVertexProgramLandscape *program = allocator.getVertexProgram(vpId);
    // Without vertex programs there is none to load for, and activating the layer has bound the
    // vertex buffer alone.
    if (program && (isFirst || driver.keepsConstantsPerProgram()))
        program->loadConstants(driver);
}

// Draws the ground in layers: the opaque pictures, two blended ones, the light and, on request,
// the additive pictures. The order matters, because the light multiplies what is already drawn and
// so must not darken the additive pictures that follow.
void CLandscape::renderTiles(IDriver &driver, bool doTileAddPass)
{
    KV_TIMED_SCOPE("KV3D_Landscape_Render_Tile");
    compileDynamicLighting(
        _DLMContexts, [](const CPatch &patch) { return patch.Far0 == 0; }, CPatchDLMContext::ModulateTileColors);

    // Kept so that the neutral fog colours below do not outlast the tiles.
    const CRGBA fogColor = driver.getFogColor();
    activateLayer(driver, TLandscapeLayer::Tile, 0);
    for (const TTilePass pass : {KV3D_TILE_PASS_RGB0, KV3D_TILE_PASS_RGB1, KV3D_TILE_PASS_RGB2})
        renderTilePictures(driver, pass);

    // The next two passes multiply and add, so their fog is the colour that changes nothing.
    setFogColor(driver, CRGBA::White);
    renderTileLightMaps(driver);
    if (doTileAddPass)
    {
        setFogColor(driver, CRGBA::Black);
        // The light pass left LightMapProgram active. The vertex buffer of the tile layer is still
        // bound, so changing the program is enough.
        getVBAllocator(TLandscapeLayer::Tile).activateVP(0);
        renderTilePictures(driver, KV3D_TILE_PASS_ADD);
    }
    setFogColor(driver, fogColor);
}

void CLandscape::renderTilePictures(IDriver &driver, TTilePass pass)
{
    setupTileMaterial(_TileMaterial, pass);
    for (const CPatchRdrPass &rdrPass : _TileRenderPasses)
    {
        appendTiles(rdrPass, pass, _PassTriArray);
        if (_PassTriArray.empty())
            continue;
        _TileMaterial.setTexture(0, rdrPass.TextureDiffuse);
        // The first pass is opaque and needs no mask.
        if (pass != KV3D_TILE_PASS_RGB0)
            _TileMaterial.setTexture(1, rdrPass.TextureAlpha);
        _PassTriArray.drawPassTriArray(driver, _TileMaterial);
    }
}

// Multiplies the ground by its light, one batch for each near texture. The light map is the same
// for the whole pass, so it is set once outside the loop.
void CLandscape::renderTileLightMaps(IDriver &driver)
{
    if (_VertexProgramOn)
        activateLayer(driver, TLandscapeLayer::Tile, LightMapProgram);
    else
        driver.mapTextureStageToUV(0, DLMUvSet);

    setupTileMaterial(_TileMaterial, KV3D_TILE_PASS_LIGHTMAP);
    _TileMaterial.setTexture(0, &getDLMTexture());
    for (const CPatchRdrPass &rdrPass : _TextureNears)
    {
        appendTiles(rdrPass, KV3D_TILE_PASS_LIGHTMAP, _PassTriArray);
        _TileMaterial.setTexture(1, rdrPass.TextureDiffuse);
        _PassTriArray.drawPassTriArray(driver, _TileMaterial);
    }

    // The mapping belongs to the driver and not to the material. Left as it was, the additive pass
    // and the far layers would read their pictures with the light map's coordinates.
    if (!_VertexProgramOn)
        driver.mapTextureStageToUV(0, 0);
}

void CLandscape::renderFars(IDriver &driver)
{
    {
        KV_TIMED_SCOPE("KV3D_Landscape_Render_DLM");
        // A patch with Far0 at 0 and Far1 above 0 is drawn both as tiles and as a far layer, so
        // its light map is compiled twice. This second compilation must therefore wait until the
        // tiles are drawn.
        compileDynamicLighting(
            _DLMContexts, [](const CPatch &patch) { return patch.Far0 > 0 || patch.Far1 > 0; },
            CPatchDLMContext::ModulateFarColors);
    }
    {
        KV_TIMED_SCOPE("KV3D_Landscape_Render_Far0");
        renderFarLayer(driver, TLandscapeLayer::Far0);
    }
    KV_TIMED_SCOPE("KV3D_Landscape_Render_Far1");
    renderFarLayer(driver, TLandscapeLayer::Far1);
}

// Far0 is drawn opaque, and Far1 is blended over it by the alpha of its vertices, which is why
// renderFars draws them in this order.
void CLandscape::renderFarLayer(IDriver &driver, TLandscapeLayer layer)
{
    const bool isFar1 = layer == TLandscapeLayer::Far1;
    activateLayer(driver, layer, 0);
    _FarMaterial.setBlend(isFar1);
    _FarMaterial.setTexture(1, &getDLMTexture());

    for (const CPatchRdrPass &rdrPass : _FarRenderPasses)
    {
        for (const CPatch *patch : isFar1 ? rdrPass.Far1Patches : rdrPass.Far0Patches)
            isFar1 ? patch->renderFar1(_PassTriArray) : patch->renderFar0(_PassTriArray);
        if (_PassTriArray.empty())
            continue;
        _FarMaterial.setTexture(0, rdrPass.TextureDiffuse);
        // Only images with something to draw are brought up to date, so a touched image out of
        // view waits until it is needed.
        if (rdrPass.TextureDiffuse->touched())
            driver.prepareTexture(*rdrPass.TextureDiffuse);
        _PassTriArray.drawPassTriArray(driver, _FarMaterial);
    }
}

void CLandscape::renderVegetation(IDriver &driver, const CVector &viewCenter, const CVector &frontVector,
                                  TClipPlanes pyramid)
{
    // Reset before the test, so that the count reads zero when no plants are drawn.
    _VegetableManager->resetNumVegetableFaceRendered();
    if (!isVegetableActive())
        return;

    // The lights were multiplied by the ground's material, which the plants' colour replaces.
    CRGBA color = CRGBA::Black;
    // Divides out the ground's material and multiplies by the plants' colour. A material of 127
    // and a plant colour of 100 give 100 * 256 / 128 = 200. The added 1 keeps a black material
    // from dividing by zero, and the cap stops a dark one from overflowing the byte.
    for (const auto channel : ColorChannels)
        color.*channel =
            uint8(std::min(255, _DLMVegetableColor.*channel * 256 / (_PointLightMaterialColor.*channel + 1)));
    compileDynamicLighting(
        _DLMContexts, [](const CPatch &patch) { return patch.MasterBlock.TileMaterialCount > 0; },
        CPatchDLMContext::ModulateConstant, color);
    _VegetableManager->render(viewCenter, frontVector, pyramid, &getDLMTexture(), &driver);
}

} // namespace KV3D

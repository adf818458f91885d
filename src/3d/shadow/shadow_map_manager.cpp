/*
 * Refreshes a few shadow maps per frame and projects the shadows of all listed casters onto the
 * receivers. chooseMapsToGenerate ranks the casters, generateShadowMaps draws the chosen ones into
 * cells of a shared work area, blurs it and copies each cell to its map, and renderProject then
 * darkens the receivers found in the grid. Receivers and casters are listed for one frame only:
 * renderProject empties the lists when it is done, so they have to be added again.
 */
#include "wyx/3d/shadow/shadow_map_manager.h"

#include "caster_lighting.h"
#include "wyx/3d/driver/driver.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/scene/transform.h"
#include "wyx/3d/shadow/shadow_map.h"
#include "wyx/3d/visual_collision/visual_collision_manager.h"
#include "wyx/misc/runtime/h_timer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <functional>

using KVMISC::CAxisBox;

namespace KV3D
{

namespace
{

constexpr size_t ExpectedCasters = 256;
// Casters beyond this number keep the map they have and wait for a later frame.
constexpr size_t MaxGeneratedPerFrame = 8;
/// Casters nearer than this are all refreshed as often.
constexpr float NearDistance = 10;
constexpr uint32 MaxWorkSize = 256;
constexpr uint32 MaxBlurPasses = 3;

/// Only the outline counts, so every face is drawn, in plain white.
void setUpCasterMaterial(CMaterial &material)
{
    material.initUnlit();
    material.setZWrite(false);
    // With every depth test passed and no depth written, the faces of a caster can come in any
    // order.
    material.setZFunc(CMaterial::TZFunc::Always);
    material.setDoubleSided(true);
}

/// Darkens what is on screen by the inverse of (1 - colour) x shadow x depth fade.
void setUpReceiveMaterial(CMaterial &material, ITexture *depthFade)
{
    using enum CMaterial::TTexSource;
    material.initUnlit();
    material.setZWrite(false);
    material.setZFunc(CMaterial::TZFunc::LessEqual);
    material.setBlend(true);
    // The screen keeps 1 - source. A shadow colour of 0.75 where shadow and depth fade are both 1
    // gives a source of 0.25, and three quarters of the light stays.
    material.setBlendFunc(CMaterial::TBlend::Zero, CMaterial::TBlend::InvSrcColor);
    material.setAlphaTest(true);
    // Both stages pass on the alpha of the shadow texture, so pixels outside the outline are
    // dropped before blending.
    material.setAlphaTestThreshold(0.01f);

    for (const uint32 stage : {0, 1})
    {
        material.enableUserTexMat(stage);
        material.setTexCoordGen(stage, true);
        material.setTexCoordGenMode(stage, CMaterial::TexCoordGenObjectSpace);
        material.texEnvOpRGB(stage, CMaterial::TTexOperator::Modulate);
        material.texEnvArg1RGB(stage, Texture, CMaterial::SrcAlpha);
        material.texEnvOpAlpha(stage, CMaterial::TTexOperator::Replace);
    }
    material.texEnvArg0RGB(0, Diffuse, CMaterial::InvSrcColor);
    material.texEnvArg0Alpha(0, Texture, CMaterial::SrcAlpha);
    material.texEnvArg0RGB(1, Previous, CMaterial::SrcColor);
    material.texEnvArg0Alpha(1, Previous, CMaterial::SrcAlpha);
    material.setTexture(1, depthFade);
}

/// While it lives the driver writes only alpha, without fog. Afterwards it draws the scene's view again, with the
/// caller's target, colour mask, viewport, scissor and fog.
class CGenerationScope
{
public:
    explicit CGenerationScope(CRenderTrav &renderTrav) : _RenderTrav(renderTrav), _Driver(*renderTrav.getDriver())
    {
        _Driver.enableFog(false);
        // The receive material reads the shadow from the texture's alpha, so no colour is needed.
        _Driver.setColorWriteMask(false, false, false, true);
    }
    CGenerationScope(const CGenerationScope &) = delete;
    CGenerationScope &operator=(const CGenerationScope &) = delete;

    ~CGenerationScope()
    {
        _Driver.restoreRenderTarget(_Target);
        _Driver.setColorWriteMask(_ColorMask[0], _ColorMask[1], _ColorMask[2], _ColorMask[3]);
        _Driver.setViewport(_Viewport);
        _Driver.enableFog(_Fog);
        _Driver.setScissor(_Scissor);
        _RenderTrav.setupDriverCamera();
    }

private:
    CRenderTrav &_RenderTrav;
    // Has to stay ahead of the saved states, whose initialisers read it. Members are initialised
    // in the order of their declaration and before the constructor's body, so what is saved is the
    // state before the constructor changes it.
    IDriver &_Driver;
    // The face and region too: a water environment map draws a scene into one face of its cube.
    IDriver::CRenderTargetArea _Target = _Driver.getRenderTargetArea();
    // A view that keeps the frame's alpha, or is drawn on part of the display, goes on so after the shadows.
    std::array<bool, 4> _ColorMask = _Driver.getColorWriteMask();
    CViewRect _Viewport = _Driver.getViewport();
    CScissorRect _Scissor = _Driver.getScissor();
    bool _Fog = _Driver.isFogEnabled();
};

} // namespace

// The depth fade texture is made by _Textures, which therefore has to be declared ahead of it in
// the class.
CShadowMapManager::CShadowMapManager() : _DepthFadeTexture(_Textures.createDepthFadeTexture())
{
    _ShadowCasters.reserve(ExpectedCasters);
    _GenerateShadowCasters.reserve(ExpectedCasters);
    _Candidates.reserve(ExpectedCasters);
    setReceiverGridSize(16, 8);
    setUpCasterMaterial(_CasterMaterial);
    setUpReceiveMaterial(_ReceiveMaterial, _DepthFadeTexture);
}

CShadowMapManager::~CShadowMapManager()
{
    clearFrameLists();
}

void CShadowMapManager::addReceiver(CTransform *receiver)
{
    CAxisBox box;
    receiver->getReceiverAxisBox(box);
    _ShadowReceiverGrid.insert(box.getMin(), box.getMax(), receiver);
}

void CShadowMapManager::clearFrameLists()
{
    _ShadowReceiverGrid.clear();
    _ShadowCasters.clear();
    clearGenerateList();
}

// A caster's generating flag is set while it is in this list. The list must not be emptied without
// resetting the flags, and the casters in it must still exist.
void CShadowMapManager::clearGenerateList()
{
    for (CTransform *caster : _GenerateShadowCasters)
        caster->setGeneratingShadowMap(false);
    _GenerateShadowCasters.clear();
}

// Fills the generate list with the casters whose maps are most in need of a refresh. It only
// chooses; generateShadowMaps does the drawing.
void CShadowMapManager::chooseMapsToGenerate(CScene *scene)
{
    clearGenerateList();
    // With the filter off no map is refreshed, and none is shown either as it was when it last was.
    if ((scene->getRenderFilterFlags() & FilterSkeleton) == 0)
    {
        _ShadowCasters.clear();
        return;
    }

    _Candidates.clear();
    for (CTransform *caster : _ShadowCasters)
    {
        const CShadowMap *map = caster->getShadowMap();
        // A shadow that is wholly faded is not projected either, so refreshing it would waste one
        // of the few places.
        if (!map || map->FinalFade >= 1)
            continue;
        const auto age = static_cast<float>(scene->getRenderCount() - map->LastGenerationFrame);
        const float distance = (caster->getWorldPos() - scene->getRenderTrav().CamPos).norm();
        // Age counts for more the nearer the caster is: 3 frames at distance 5 give 3 / 10 = 0.3
        // and go before 6 frames at distance 30 with 0.2. Age grows while a caster waits, so
        // distant ones get their turn too.
        _Candidates.push_back({caster, age / std::max(NearDistance, distance)});
    }

    // The span covers the first places of _Candidates, not particular casters. The sort below
    // works in place, so afterwards these places hold the highest priorities.
    const auto chosen = std::span(_Candidates).first(std::min(_Candidates.size(), MaxGeneratedPerFrame));
    std::ranges::partial_sort(_Candidates, _Candidates.begin() + std::ssize(chosen), std::greater(),
                              &CCandidate::Priority);
    for (const CCandidate &candidate : chosen)
    {
        _GenerateShadowCasters.push_back(candidate.Caster);
        candidate.Caster->setGeneratingShadowMap(true);
    }
}

void CShadowMapManager::generateShadowMaps(CScene *scene)
{
    KV_TIMED_SCOPE("KV3D_ShadowManager_Generate");
    IDriver &driver = *scene->getDriver();
    const uint32 size = scene->getShadowMapTextureSize();
    _Textures.trimFreeTextures(size);

    // A driver may have to render to textures by way of the window.
    uint32 width = 0;
    uint32 height = 0;
    driver.getWindowSize(width, height);
    // Size 64 and a window at least 256 wide give 4 columns; a width of 200 fits 3, rounded down
    // to 2. A window smaller than one map gives 0.
    const uint32 columns = std::bit_floor(std::min(width, MaxWorkSize) / size);
    const uint32 rows = std::bit_floor(std::min(height, MaxWorkSize) / size);
    // Without room for a single cell the casters are dropped as well, so a later renderProject
    // finds nothing to draw.
    if (_ShadowCasters.empty() || columns == 0 || rows == 0)
        return clearFrameLists();
    // A caster deleted during the frame is no longer drawn, and neither is its shadow.
    std::erase_if(_GenerateShadowCasters,
                  [](CTransform *caster)
                  {
                      // Once erased, the caster is out of reach of clearGenerateList, so its flag
                      // has to be reset here.
                      if (caster->_DeletionPending)
                          caster->setGeneratingShadowMap(false);
                      return caster->_DeletionPending;
                  });
    // The casters stay listed, and maps from earlier frames can still be projected.
    if (_GenerateShadowCasters.empty())
        return;

    _WorkArea.resizeWorkTextures(driver, _Textures, columns, rows, size);
    // Lives until the method returns, so all passes share one saved state.
    const CGenerationScope scope(scene->getRenderTrav());
    for (std::span<CTransform *const> remaining = _GenerateShadowCasters; !remaining.empty();)
    {
        // Eight casters in 2 x 2 cells take two passes of four. There is at least one cell here,
        // so each pass shortens the rest and the loop ends.
        const size_t count = std::min<size_t>(remaining.size(), columns * rows);
        generatePass(*scene, remaining.first(count));
        remaining = remaining.subspan(count);
    }
    clearGenerateList();
}

// Takes at most as many casters as there are cells, and cell i belongs to caster i from drawing to
// copying.
void CShadowMapManager::generatePass(CScene &scene, std::span<CTransform *const> casters)
{
    IDriver &driver = *scene.getDriver();
    const auto count = static_cast<uint32>(casters.size());

    _WorkArea.beginPass(driver, count);
    if (_PolygonSmoothing)
        driver.setPolygonSmoothing(true);
    for (uint32 cell = 0; cell < count; ++cell)
    {
        _WorkArea.beginCell(driver, cell);
        casters[cell]->generateShadowMap(computeCasterLightDirection(scene, *casters[cell]));
    }
    if (_PolygonSmoothing)
        driver.setPolygonSmoothing(false);

    // The whole area is blurred at once, after the last cell is drawn and before the first is
    // copied.
    _WorkArea.blur(driver, std::min(scene.getShadowMapBlurPasses(), MaxBlurPasses));

    for (uint32 cell = 0; cell < count; ++cell)
    {
        CShadowMap *map = casters[cell]->getShadowMap();
        if (!map || !map->getTexture())
            continue;
        _WorkArea.copyCell(driver, cell, *map->getTexture());
        // Set only after a copy, so a map without a texture goes on ageing and keeps its claim to
        // be chosen.
        map->LastGenerationFrame = scene.getRenderCount();
    }
}

void CShadowMapManager::renderProject(CScene *scene)
{
    if (_ShadowCasters.empty())
        return;
    KV_TIMED_SCOPE("KV3D_ShadowManager_Project");
    IDriver &driver = *scene->getDriver();

    // Black darkens nothing, so shadows fade into the fog.
    const CRGBA fogColor = driver.getFogColor();
    driver.setupFog(driver.getFogStart(), driver.getFogEnd(), CRGBA::Black);
    scene->getRenderTrav().resetLightSetup();
    driver.enableLight(0, true);

    for (CTransform *caster : _ShadowCasters)
    {
        if (caster->_DeletionPending)
            continue;
        CShadowMap *sm = caster->getShadowMap();
        kvassert(sm);
        // A caster that has not had its turn may have no texture yet, and a full fade would leave
        // the screen as it is.
        if (sm && sm->getTexture() && sm->FinalFade < 1)
            projectShadow(*scene, *caster, *sm);
    }

    // Only the colour was replaced. Start and end are passed back as the driver has them.
    driver.setupFog(driver.getFogStart(), driver.getFogEnd(), fogColor);
    scene->getRenderTrav().resetLightSetup();
    clearFrameLists();
}

void CShadowMapManager::projectShadow(CScene &scene, CTransform &caster, CShadowMap &map)
{
    const CVector position = caster.getWorldPos();
    // The map's matrix is relative to the caster. Once moved to its position, the inverse takes a
    // world point to 0..1 along each axis: with an x axis of length 4 starting at 10, a point at
    // 12 gets 0.5.
    CMatrix worldProjection = map.ProjectionMatrix;
    worldProjection.movePos(position);
    _Projector.setWorldSpaceTextMat(worldProjection.inverted());
    _ReceiveMaterial.setTexture(0, map.getTexture());
    _ReceiveMaterial.setColor(computeShadowColor(scene, caster, map.FinalFade));

    const CAxisBox box = map.getWorldBox(position);
    _ShadowReceiverGrid.select(box.getMin(), box.getMax());
    for (CTransform *receiver : _ShadowReceiverGrid)
    {
        // A caster can be a receiver as well, but does not get its own shadow.
        if (receiver == &caster || receiver->_DeletionPending)
            continue;
        // Texture coordinates are generated in object space, so the texture matrices have to be
        // set anew for each receiver's world matrix.
        _Projector.applyToMaterial(receiver->getReceiverRenderWorldMatrix(), _ReceiveMaterial);
        receiver->receiveShadowMap(&map, position, _ReceiveMaterial);
    }

    // The collision meshes are not in the grid and take the shadow in a call of their own, if the
    // scene has a manager for them.
    if (CVisualCollisionManager *meshes = scene.getShadowCollisionManager())
        meshes->receiveShadowMap(*scene.getDriver(), map, position, _ReceiveMaterial, _Projector);
}

} // namespace KV3D

/*
 * Draws the vegetation in two stages. The opaque passes are drawn at once by render, while blocks
 * with sorted triangles are handed out to blend layers set at growing distances, for
 * renderSortBlocks to draw. The second stage relies on the view centre, wind and texture stages
 * that render has set. Both stages set the driver state with beginRenderState and give it back
 * with exitRenderState.
 */
#include "wyx/3d/vegetation/vegetable_manager.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/vegetation/vegetable_blend_layer_model.h"
#include "wyx/3d/vegetation/vertex_program_veget.h"
#include "wyx/misc/runtime/h_timer.h"

#include <algorithm>
#include <optional>
#include <ranges>
#include <utility>

namespace KV3D
{

namespace
{

constinit KVMISC::CHTimer RenderTimer("KV3D_Vegetable_Render");

// Reads a running counter, so callers take the difference of two readings.
uint32 trianglesDrawnBy(const IDriver &driver)
{
    CPrimitiveCounts asked;
    CPrimitiveCounts drawn;
    driver.getRenderedPrimitiveCounts(asked, drawn);
    return drawn.Triangles;
}

} // namespace

bool CVegetableManager::doubleSidedRdrPass(uint32 rdrPass)
{
    return rdrPass != RdrPassLighted && rdrPass != RdrPassUnlit;
}

void CVegetableManager::render(const CVector &viewCenter, const CVector &frontVector, std::span<const CPlane> pyramid,
                               ITexture *textureDLM, IDriver *driver)
{
    const KVMISC::CHTimerScope timing(RenderTimer);
    // Done before the early return, so that the layers do not keep the blocks of the last frame
    // when nothing is in view.
    forEachLayer([](CVegetableBlendLayerModel &layer) { layer.SortBlocks.clear(); });

    std::vector<const CVegetableClipBlock *> clipBlocks;
    for (const CVegetableClipBlock *clipBlock : _ActiveClipBlocks)
    {
        if (clipBlock->isInside(pyramid))
            clipBlocks.push_back(clipBlock);
    }
    if (clipBlocks.empty())
        return;
    TSortBlocks visible;
    // The reversed order still counts later: the stable sort of fillBlendLayers keeps it among
    // blocks at equal distance.
    for (const CVegetableClipBlock *clipBlock : std::views::reverse(clipBlocks))
    {
        for (CVegetableSortBlock *sortBlock : clipBlock->_SortBlockList)
            visible.push_back(sortBlock);
    }

    const uint32 trianglesBefore = trianglesDrawnBy(*driver);
    // Must be set before beginRenderState, which puts the model matrix there, and before the
    // layers are placed.
    _ViewCenter = viewCenter;
    const bool fog = beginRenderState(*driver);
    updateDriver(driver);
    // The wind has to be advanced before any program loads its constants from it.
    _Wind.advanceTo(_Time);
    setupTextureStages(textureDLM);

    renderOpaquePasses(visible, *driver, fog);
    placeBlendLayers(frontVector);
    fillBlendLayers(std::move(visible), frontVector.normalized());

    exitRenderState(*driver);
    // Assigned here and added to in renderSortBlocks, so the count starts afresh with each render
    // that finds something in view.
    _NumVegetableFaceRendered = trianglesDrawnBy(*driver) - trianglesBefore;
}

// Remembers the caller's fog setting and returns whether this drawing uses fog, which then selects
// the programs.
bool CVegetableManager::beginRenderState(IDriver &driver)
{
    // A fog that ends beyond the vegetation is too thin on it to be worth its cost.
    _BkupFog = driver.isFogEnabled();
    const bool fog = _BkupFog && driver.getFogEnd() < _ZSortLayerDistMax;
    driver.enableFog(fog);

    // The programs work relative to the viewer, which keeps their precision far from the origin.
    CMatrix managerMatrix;
    managerMatrix.setPos(_ViewCenter);
    driver.setModelMatrix(managerMatrix);
    return fog;
}

// Restores the fog saved by beginRenderState, so the two calls must come in pairs.
void CVegetableManager::exitRenderState(IDriver &driver)
{
    driver.activeVertexProgram(nullptr);
    _ActiveVertexProgram = nullptr;
    driver.enableFog(_BkupFog);
}

// Has to run before setupVertexProgramConstants, which works on the program made active here.
void CVegetableManager::activateProgram(IDriver &driver, uint32 rdrPass, bool fog)
{
    _ActiveVertexProgram = _VertexProgram[rdrPass][fog];
    const bool accepted = driver.activeVertexProgram(_ActiveVertexProgram);
    kvassertAs(accepted, "driver->activeVertexProgram(_ActiveVertexProgram)");
}

void CVegetableManager::setupVertexProgramConstants(IDriver &driver, bool fogEnabled)
{
    _ActiveVertexProgram->loadConstants(driver, _Wind, _DirectionalLight, _ViewCenter, fogEnabled);
}

// With a first texture, stage 0 adds it to the diffuse colour and stage 1 multiplies the sum by
// its own texture. Without one, stage 1 multiplies the diffuse colour directly.
void CVegetableManager::setupTextureStages(ITexture *textureDLM)
{
    using TOperator = CMaterial::TTexOperator;
    using TSource = CMaterial::TTexSource;
    CMaterial &material = _VegetableMaterial;

    material.setTexture(0, textureDLM);
    if (textureDLM)
    {
        material.texEnvOpRGB(0, TOperator::Add);
        material.texEnvArg0RGB(0, TSource::Texture, CMaterial::SrcColor);
        material.texEnvArg1RGB(0, TSource::Diffuse, CMaterial::SrcColor);
    }
    material.texEnvOpRGB(1, TOperator::Modulate);
    material.texEnvArg0RGB(1, TSource::Texture, CMaterial::SrcColor);
    material.texEnvArg1RGB(1, textureDLM ? TSource::Previous : TSource::Diffuse, CMaterial::SrcColor);
    material.texEnvOpAlpha(1, TOperator::Modulate);
    // Alpha bypasses stage 0, so the first texture has no effect on transparency.
    material.texEnvArg0Alpha(1, TSource::Texture, CMaterial::SrcAlpha);
    material.texEnvArg1Alpha(1, TSource::Diffuse, CMaterial::SrcAlpha);
}

// Blended triangles leave the depth buffer alone, so they do not hide what is drawn behind them
// afterwards. Their low alpha threshold keeps faint edges, while opaque ones are cut at half.
void CVegetableManager::setupBlending(bool sorted)
{
    _VegetableMaterial.setBlend(sorted);
    _VegetableMaterial.setZWrite(!sorted);
    _VegetableMaterial.setAlphaTestThreshold(sorted ? 0.1f : 0.5f);
}

// Goes through the passes twice, once for each buffer mode, leaving out the sorted pass, which is
// the end of the range.
void CVegetableManager::renderOpaquePasses(const TSortBlocks &visible, IDriver &driver, bool fog)
{
    setupBlending(false);
    const bool perProgram = driver.keepsConstantsPerProgram();
    // One flag per pass if the driver keeps constants with each program; otherwise all passes
    // share the first flag and the constants are loaded once.
    std::array<bool, KV3D_VEGETABLE_NRDRPASS> constantsLoaded{};

    for (const bool hard : {true, false})
    {
        for (uint32 rdrPass = 0; rdrPass < RdrPassUnlit2SidedZSort; ++rdrPass)
        {
            CVegetableVBAllocator &allocator = getVBAllocatorForRdrPassAndVBHardMode(rdrPass, hard);
            // An empty allocator is skipped before any program or material is changed for it.
            if (allocator.getNumUserVerticesAllocated() == 0)
                continue;

            activateProgram(driver, rdrPass, fog);
            // The exchange sets the flag and returns its old value, so a pass drawn in both modes
            // does not load its constants twice.
            if (!std::exchange(constantsLoaded[perProgram ? rdrPass : 0], true))
                setupVertexProgramConstants(driver, fog || !perProgram);
            _VegetableMaterial.setDoubleSided(doubleSidedRdrPass(rdrPass));
            driver.applyMaterial(_VegetableMaterial);
            allocator.activate();
            drawOpaquePass(visible, driver, rdrPass, hard);
        }
    }
}

void CVegetableManager::drawOpaquePass(const TSortBlocks &visible, IDriver &driver, uint32 rdrPass, bool hard)
{
    for (const CVegetableSortBlock *sortBlock : visible)
    {
        for (CVegetableInstanceGroup *ig : sortBlock->_InstanceGroupList)
        {
            CVegetableRdrPass &pass = ig->RdrPass[rdrPass];
            // Each group has its own mode per pass, and only those in the buffer now active may be
            // drawn.
            if (pass.HardMode != hard || pass.NTriangles == 0)
                continue;
            driver.setIndexBuffer(pass.TriangleIndices);
            driver.drawIndexedTrianglesBare(0, pass.NTriangles);
        }
    }
}

// Spreads the layers evenly from the viewer: with 4 layers and a maximum of 100, a unit front
// vector puts them at 0, 25, 50 and 75. The first missing layer ends the placement.
void CVegetableManager::placeBlendLayers(const CVector &frontVector)
{
    const auto layerCount = static_cast<uint32>(_ZSortModelLayers.size());
    for (uint32 i = 0; i < layerCount; ++i)
    {
        kvassert(_ZSortModelLayers[i]);
        kvassert(_ZSortModelLayersUW[i]);
        if (!_ZSortModelLayers[i] || !_ZSortModelLayersUW[i])
            return;
        const CVector position = _ViewCenter + frontVector * (i * _ZSortLayerDistMax / layerCount);
        _ZSortModelLayers[i]->setWorldPos(position);
        _ZSortModelLayersUW[i]->setWorldPos(position);
    }
}

// Takes its own list, since it removes blocks and reorders the rest.
void CVegetableManager::fillBlendLayers(TSortBlocks visible, const CVector &front)
{
    std::erase_if(visible, [](const CVegetableSortBlock *block) { return block->_NTriangles == 0; });
    // Sets the ZSortDist that the sort and the slices below depend on, and the quadrant of each
    // block.
    for (CVegetableSortBlock *block : visible)
        block->faceViewer(_ViewCenter, front);
    std::ranges::stable_sort(visible, {}, &CVegetableSortBlock::ZSortDist);

    const auto layerCount = static_cast<sint32>(_ZSortModelLayers.size());
    for (CVegetableSortBlock *block : visible)
    {
        // With 4 layers and a maximum of 100, a distance of 60 gives slice 2. Blocks behind the
        // viewer have a negative distance and go to the first layer, those too far to the last.
        const sint32 slice = KVMISC::floorToInt(layerCount * block->ZSortDist / _ZSortLayerDistMax);
        const TLayers &layers = block->UnderWater ? _ZSortModelLayersUW : _ZSortModelLayers;
        if (CVegetableBlendLayerModel *layer = layers[std::clamp(slice, 0, layerCount - 1)])
            layer->SortBlocks.push_back(block);
    }
}

// Sets up all its own state except for the texture stages, wind and view centre, which stay as
// render left them.
void CVegetableManager::renderSortBlocks(const TSortBlocks &blocks, IDriver *driver)
{
    const KVMISC::CHTimerScope timing(RenderTimer);
    const uint32 trianglesBefore = trianglesDrawnBy(*driver);
    const bool fog = beginRenderState(*driver);
    activateProgram(*driver, RdrPassUnlit2SidedZSort, fog);
    setupVertexProgramConstants(*driver, fog);
    setupBlending(true);
    _VegetableMaterial.setDoubleSided(true);
    driver->applyMaterial(_VegetableMaterial);

    // Empty at first, which differs from both modes, so the first block activates a buffer. After
    // that it changes only when the mode does.
    std::optional<bool> hard;
    for (CVegetableSortBlock *block : blocks)
    {
        if (hard != block->ZSortHardMode)
        {
            hard = block->ZSortHardMode;
            getVBAllocatorForRdrPassAndVBHardMode(RdrPassUnlit2SidedZSort, *hard).activate();
        }
        driver->setIndexBuffer(block->SortedTriangleArray);
        // The index array holds every triangle once per quadrant; the first index selects one of
        // those copies.
        driver->drawIndexedTrianglesBare(block->getFirstSortedIndex(), block->_NTriangles);
    }

    exitRenderState(*driver);
    _NumVegetableFaceRendered += trianglesDrawnBy(*driver) - trianglesBefore;
}

} // namespace KV3D

// The textures that hold the landscape's light, and keeping them up to date.

#include "light_arithmetic.h"
#include "wyx/3d/landscape/landscape.h"
#include "wyx/3d/landscape/patch_dlm_context.h"
#include "wyx/3d/landscape/texture_dlm.h"
#include "wyx/3d/landscape/texture_far.h"
#include "wyx/3d/landscape/texture_near.h"
#include "wyx/3d/vegetation/vegetable_manager.h"

#include <algorithm>
#include <cmath>

using namespace KVMISC;

namespace KV3D
{
namespace
{

constexpr uint32 NearTextureSize = 512;
constexpr uint32 LightMapsPerRow = NearTextureSize / KV_TILE_LIGHTMAP_SIZE;
constexpr uint32 LightMapsPerTexture = LightMapsPerRow * LightMapsPerRow;
constexpr sint32 LightMapTexels = KV_TILE_LIGHTMAP_SIZE * KV_TILE_LIGHTMAP_SIZE;

constexpr uint32 DLMTextureWidth = 512;
constexpr uint32 DLMTextureHeight = 256;

CTextureNear &nearTextureOf(const CPatchRdrPass &pass)
{
    return static_cast<CTextureNear &>(*pass.TextureDiffuse);
}

CTextureFar &farTextureOf(const CPatchRdrPass &pass)
{
    return static_cast<CTextureFar &>(*pass.TextureDiffuse);
}

/// At most one whole round is owed, however long it has been. A ratio that is not a number earns nothing, and so does
/// an infinite one where there is nothing to light: either would leave the budget NaN, and the lighting stopped for
/// good.
void earn(float &budget, sint32 totalTexels, float ratio)
{
    const float earned = totalTexels * ratio;
    budget = std::min(budget + (std::isnan(earned) ? 0 : earned), float(totalTexels));
}

} // namespace

void CLandscape::buildStaticLightTable(CRGBA diffuse, CRGBA ambient, float multiply)
{
    const sint64 factor = truncateToInt(multiply * 256);
    for (sint32 lumel = 0; lumel < 256; ++lumel)
    {
        const auto lightOf = [&](uint8 CRGBA::*channel)
        { return ((diffuse.*channel * factor * lumel >> 8) + ambient.*channel * (256 - lumel)) >> 8; };

        // Too bright a colour keeps its hue.
        const sint64 top = std::max({sint64(256), lightOf(&CRGBA::R), lightOf(&CRGBA::G), lightOf(&CRGBA::B)});
        CRGBA &entry = _StaticLightTable[lumel] = CRGBA::Black;
        for (const auto channel : ColorChannels)
            entry.*channel = static_cast<uint8>(std::max<sint64>(lightOf(channel) * 128 / top, 0));
    }
}

uint32 CLandscape::getTileLightMap(const TNearLightMap &lightMap, CPatchRdrPass *&lightmapRdrPass)
{
    uint32 textNum = 0;
    while (textNum < _TextureNears.size() && nearTextureOf(_TextureNears[textNum]).getNbAvailableTiles() == 0)
        ++textNum;
    if (textNum == _TextureNears.size())
    {
        ITexture *const texture = _TextureNears.emplace_back().TextureDiffuse = new CTextureNear(NearTextureSize);
        texture->setUsageCategory(_NearMemoryCategory);
    }

    lightmapRdrPass = &_TextureNears[textNum];
    _ULTotalNearTexels += LightMapTexels;
    return textNum * LightMapsPerTexture + nearTextureOf(*lightmapRdrPass).getTileAndFillRect(lightMap);
}

CVector CLandscape::getTileLightMapUvInfo(uint32 lightmapId)
{
    // The first tile starts inside the border.
    const uint32 slot = lightmapId % LightMapsPerTexture;
    const CVector texels(slot % LightMapsPerRow * KV_TILE_LIGHTMAP_SIZE + 1,
                         slot / LightMapsPerRow * KV_TILE_LIGHTMAP_SIZE + 1, KV_LUMEL_BY_TILE);
    return texels * (1.0f / NearTextureSize);
}

CTextureNear &CLandscape::getTextureOfLightMap(uint32 lightmapId) const
{
    const uint32 textNum = lightmapId / LightMapsPerTexture;
    kvassertAs(textNum < _TextureNears.size(), "textNum<_TextureNears.size()");
    return nearTextureOf(_TextureNears.at(textNum));
}

void CLandscape::releaseTileLightMap(uint32 lightmapId)
{
    getTextureOfLightMap(lightmapId).releaseTile(lightmapId % LightMapsPerTexture);
    _ULTotalNearTexels -= LightMapTexels;
}

void CLandscape::refillTileLightMap(uint32 lightmapId, const TNearLightMap &lightMap)
{
    getTextureOfLightMap(lightmapId).refillRect(lightmapId % LightMapsPerTexture, lightMap);
}

CPatchRdrPass *CLandscape::getFarRenderPass(const CPatch *patch, uint32 farIndex, CFarMapping &mapping)
{
    kvassertAs(farIndex > 0, "farIndex>0");
    CPatchRdrPass *best = nullptr;
    sint32 bestArea = 0;
    for (CPatchRdrPass &pass : _FarRenderPasses)
    {
        const sint32 area = farTextureOf(pass).tryAllocatePatch(patch, farIndex);
        if (area >= 0 && (!best || area < bestArea))
        {
            best = &pass;
            bestArea = area;
        }
    }
    if (!best)
    {
        best = &_FarRenderPasses.emplace_back();
        best->TextureDiffuse = new CTextureFar(FarTileBank);
        best->TextureDiffuse->setUsageCategory(_FarMemoryCategory);
    }

    _ULTotalFarPixels += CTextureFar::countTexels(*patch, farIndex);
    mapping = farTextureOf(*best).allocatePatch(patch, farIndex);
    return best;
}

void CLandscape::freeFarRenderPass(const CPatch *patch, CPatchRdrPass *pass, uint32 farIndex)
{
    _ULTotalFarPixels -= CTextureFar::countTexels(*patch, farIndex);
    kvassertAs(_ULTotalFarPixels >= 0, "_ULTotalFarPixels>=0");
    farTextureOf(*pass).removePatch(patch, farIndex);
}

void CLandscape::setUpdateLightingFrequency(float rate)
{
    // Written so that NaN gives 0 too.
    _ULRate = rate > 0 ? rate : 0;
}

void CLandscape::updateLighting(double time)
{
    // A clock set back earns nothing, rather than a debt as long as the time it went back by.
    const double sinceLast = time - _ULLastTime.value_or(time);
    const float elapsed = static_cast<float>(sinceLast > 0 ? sinceLast : 0);
    _ULLastTime = time;
    if (_ULRate == 0)
        return;
    updateLightingTextureFar(elapsed * _ULRate);
    updateLightingTextureNear(elapsed * _ULRate);
}

void CLandscape::updateLightingAll()
{
    // A debt from the last step would leave something out.
    _ULFarPixelBudget = _ULNearTexelBudget = 0;
    updateLightingTextureFar(1);
    updateLightingTextureNear(1);

    const CUpdateScope update(*this, _LastRefineCenter);
    _VegetableManager->updateLightingAll();
}

void CLandscape::updateLightingTextureFar(float ratio)
{
    earn(_ULFarPixelBudget, _ULTotalFarPixels, ratio);
    while (_ULFarPixelBudget > 0 && !_FarRenderPasses.empty())
    {
        CTextureFar &texture = farTextureOf(_FarRenderPasses[_ULFarTextureCursor]);
        _ULFarPixelBudget -= texture.touchPatchULAndNext();
        if (!texture.endPatchULTouch())
            continue;
        _ULFarTextureCursor = (_ULFarTextureCursor + 1) % _FarRenderPasses.size();
        farTextureOf(_FarRenderPasses[_ULFarTextureCursor]).startPatchULTouch();
    }
}

void CLandscape::updateLightingTextureNear(float ratio)
{
    earn(_ULNearTexelBudget, _ULTotalNearTexels, ratio);
    while (_ULNearTexelBudget > 0 && _ULNearPatchCursor)
    {
        _ULNearTexelBudget -= _ULNearPatchCursor->updateTessBlockLighting(_ULNearBlockCursor);
        if (++_ULNearBlockCursor < _ULNearPatchCursor->TessBlocks.size())
            continue;
        _ULNearPatchCursor = _ULNearPatchCursor->getNextNearUL();
        _ULNearBlockCursor = 0;
    }
}

void CLandscape::linkPatchToNearUL(CPatch *patch)
{
    if (_ULNearPatchCursor)
        patch->linkBeforeNearUL(_ULNearPatchCursor);
    else
        _ULNearPatchCursor = patch;
}

void CLandscape::unlinkPatchFromNearUL(CPatch *patch)
{
    if (patch == _ULNearPatchCursor)
    {
        _ULNearPatchCursor = patch->getNextNearUL() != patch ? patch->getNextNearUL() : nullptr;
        _ULNearBlockCursor = 0;
    }
    patch->removeFromNearUL();
}

CTextureDLM &CLandscape::getDLMTexture()
{
    if (!_DLMTexture)
        _DLMTexture = new CTextureDLM(DLMTextureWidth, DLMTextureHeight);
    return *_DLMTexture;
}

std::unique_ptr<CPatchDLMContext> CLandscape::createDLMContext(CPatch &patch)
{
    return std::make_unique<CPatchDLMContext>(patch, getDLMTexture(), _DLMContexts);
}

void CLandscape::setDynamicLightingMaxAttEnd(float distance)
{
    // Written so that NaN gives 1 too: it would bound no light.
    _DLMMaxAttenuationEnd = distance > 1 ? distance : 1;
}

uint32 CLandscape::getDynamicLightingMemoryLoad() const
{
    uint32 bytes = DLMTextureWidth * DLMTextureHeight * sizeof(CRGBA);
    for (const CPatchDLMContext *context : _DLMContexts)
        bytes += context->getMemorySize();
    return bytes;
}

void CLandscape::computeDynamicLighting(std::span<CPointLight *const> lights)
{
    requireRenderData();
    const CUpdateScope update(*this, _LastRefineCenter);
    for (const CPatchDLMContext *context : _DLMContexts)
        context->getPatch().beginDLMLighting();

    for (const CPointLight *source : lights)
    {
        CPatchDLMPointLight light;
        light.compile(*source, _PointLightMaterialColor, _DLMMaxAttenuationEnd);
        _PatchGrid.select(light.BBox.getMin(), light.BBox.getMax());
        for (const CPatchIdentEx &entry : _PatchGrid)
            if (entry.Patch->Zone->getPatchBSphere(entry.PatchId).intersect(light.BSphere))
                entry.Patch->addDLMPointLight(light);
    }

    for (const CPatchDLMContext *context : _DLMContexts)
        context->getPatch().endDLMLighting();
}

void CLandscape::clearDynamicLighting()
{
    if (!_DLMContexts.empty())
        computeDynamicLighting({});
}

} // namespace KV3D

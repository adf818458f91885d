/*
 * Creates three render targets for drawing a cloud in slices and four materials that read them.
 * The constructor sets how the materials combine and blend, and init() then makes the textures and
 * binds them, so it has to run before the materials are drawn with. The slices lie side by side in
 * a grid on one 2D texture, for density and for light alike.
 */
#include "wyx/3d/cloud/cloud_render_targets.h"

#include "wyx/misc/runtime/common.h"

using namespace KVMISC;

namespace KV3D
{
namespace
{

using TOperator = CMaterial::TTexOperator;
using TSource = CMaterial::TTexSource;
using TBlend = CMaterial::TBlend;

// Depth is neither tested nor written, so what a pass draws reaches the target in drawing order.
void initPass(CMaterial &material, CRGBA color)
{
    material.initUnlit();
    material.setShader(CMaterial::Normal);
    material.setZFunc(CMaterial::TZFunc::Always);
    material.setZWrite(false);
    material.setColor(color);
}

void setColorSource(CMaterial &material, uint32 stage, TSource source)
{
    material.texEnvOpRGB(stage, TOperator::Replace);
    material.texEnvArg0RGB(stage, source, CMaterial::SrcColor);
}

void setAlphaSource(CMaterial &material, uint32 stage, TSource source, CMaterial::TTexOperand operand)
{
    material.texEnvOpAlpha(stage, TOperator::Replace);
    material.texEnvArg0Alpha(stage, source, operand);
}

// Four bytes a texel, zeroed by the trailing (). Clamping stops linear filtering at an edge from
// mixing in texels of the opposite edge.
CCountedPtr<CTextureMem> makeTarget(uint32 width, uint32 height)
{
    const uint32 length = width * height * 4;
    CCountedPtr<CTextureMem> texture = new CTextureMem(new uint8[length](), length, true, false, width, height);
    texture->setWrapS(ITexture::Clamp);
    texture->setWrapT(ITexture::Clamp);
    texture->setFilterMode(ITexture::Linear, ITexture::LinearNoMipMap);
    texture->setReleasable(false);
    texture->setRenderTarget(true);
    texture->generate();
    return texture;
}

} // namespace

CCloudRenderTargets::CCloudRenderTargets()
{
    initPass(LightAttenuationMaterial, CRGBA::Black);
    setColorSource(LightAttenuationMaterial, 0, TSource::Diffuse);
    setAlphaSource(LightAttenuationMaterial, 0, TSource::Texture, CMaterial::SrcAlpha);
    LightAttenuationMaterial.setBlend(true);
    // The source colour is black, so the result is the target's colour times the texture's alpha:
    // 200 under an alpha of 0.75 becomes 150.
    LightAttenuationMaterial.setBlendFunc(TBlend::InvSrcAlpha, TBlend::SrcAlpha);

    initPass(DensityCopyMaterial, CRGBA::Black);
    setColorSource(DensityCopyMaterial, 0, TSource::Diffuse);
    // Alpha is inverted on the way: 0.25 in the density texture is written as 0.75.
    setAlphaSource(DensityCopyMaterial, 0, TSource::Texture, CMaterial::InvSrcAlpha);
    DensityCopyMaterial.setBlend(false);

    initPass(SliceShadingMaterial, {80, 80, 80, 255});
    SliceShadingMaterial.texEnvOpRGB(0, TOperator::Add);
    SliceShadingMaterial.texEnvArg0RGB(0, TSource::Texture, CMaterial::SrcColor);
    SliceShadingMaterial.texEnvArg1RGB(0, TSource::Diffuse, CMaterial::SrcColor);
    setAlphaSource(SliceShadingMaterial, 0, TSource::Texture, CMaterial::SrcAlpha);
    SliceShadingMaterial.texEnvOpRGB(1, TOperator::Modulate);
    SliceShadingMaterial.texEnvArg0RGB(1, TSource::Previous, CMaterial::SrcColor);
    SliceShadingMaterial.texEnvArg1RGB(1, TSource::Previous, CMaterial::SrcAlpha);
    setAlphaSource(SliceShadingMaterial, 1, TSource::Previous, CMaterial::SrcAlpha);
    SliceShadingMaterial.setBlend(true);
    // Stage 1 has already multiplied the colour by alpha, hence the factor One. A texture value of
    // 100 with alpha 0.5 gives (100 + 80) * 0.5 = 90, added to half the target's colour.
    SliceShadingMaterial.setBlendFunc(TBlend::One, TBlend::InvSrcAlpha);
    SliceShadingMaterial.setDoubleSided(true);

    initPass(LightCopyMaterial, CRGBA::White);
    setColorSource(LightCopyMaterial, 0, TSource::Texture);
    setAlphaSource(LightCopyMaterial, 0, TSource::Texture, CMaterial::SrcAlpha);
    LightCopyMaterial.setBlend(false);
}

void CCloudRenderTargets::init(uint32 width, uint32 height, uint32 depth)
{
    // A later call does nothing, even with other sizes.
    if (DensityTexture)
        return;
    SliceWidth = nextPowerOf2(width);
    SliceHeight = nextPowerOf2(height);
    Depth = nextPowerOf2(depth);
    Grid = CSliceGrid::forDepth(Depth);

    // Slices of 64 by 32 in 4 columns and 4 rows need 256 by 128 texels.
    DensityTexture = makeTarget(SliceWidth * Grid.Columns, SliceHeight * Grid.Rows);
    LightSlicesTexture = makeTarget(SliceWidth * Grid.Columns, SliceHeight * Grid.Rows);
    LightTexture = makeTarget(SliceWidth, SliceHeight);

    LightAttenuationMaterial.setTexture(0, DensityTexture);
    DensityCopyMaterial.setTexture(0, DensityTexture);
    SliceShadingMaterial.setTexture(0, LightSlicesTexture);
    SliceShadingMaterial.setTexture(1, LightSlicesTexture);
    LightCopyMaterial.setTexture(0, LightTexture);
}

} // namespace KV3D

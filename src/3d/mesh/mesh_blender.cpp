/*
 * Fades a mesh by changing its material in place before the draw and putting it back afterwards.
 * Both prepare methods store the former state in the Saved fields for their restore method, so a
 * blender serves one material at a time and the pairs must not be nested. The two calls of a pair
 * need the same driver and the same disableZWrite.
 */
#include "wyx/3d/mesh/mesh_blender.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/misc/math/rounding.h"

namespace KV3D
{

namespace
{

using TBlend = CMaterial::TBlend;

constexpr float CoarseAlphaThreshold = 0.5f;

/// Blends by `alpha` through the driver's constant where there is one. Returns the alpha left to the material.
uint8 setFadingBlendFunc(CMaterial &material, IDriver &driver, uint8 alpha, bool staysAdditive)
{
    if (!driver.hasBlendConstantColor())
    {
        material.setBlendFunc(TBlend::SrcAlpha, staysAdditive ? TBlend::One : TBlend::InvSrcAlpha);
        return alpha;
    }
    // The fade now sits in the constant, so 255 is returned to keep the material's alpha from
    // applying it a second time.
    driver.setBlendConstant({0, 0, 0, alpha});
    material.setBlendFunc(TBlend::ConstantAlpha, staysAdditive ? TBlend::One : TBlend::InvConstantAlpha);
    return 255;
}

} // namespace

uint8 CMeshBlender::toAlphaByte(float globalAlpha)
{
    // Expects 0 to 1 and rounds down: 0.5 gives 127.5 and so 127, and 255 is reached at 1 alone.
    return static_cast<uint8>(KVMISC::floorToInt(globalAlpha * 255));
}

void CMeshBlender::prepareGlobalAlpha(CMaterial &material, IDriver &driver, float globalAlpha, uint8 alphaByte,
                                      bool disableZWrite)
{
    SavedZWrite = material.getZWrite();
    SavedBlend = material.getBlend();
    SavedDiffuseAlpha = material.getOpacity();
    SavedSrcBlend = material.getSrcBlend();
    SavedDstBlend = material.getDstBlend();
    // With a threshold of 0.5 and a fade of 0.5 the test runs at 0.25, which a texel of alpha 0.5
    // still meets once the fade has halved it.
    SavedAlphaTestThreshold = material.getAlphaTestThreshold();

    if (disableZWrite)
        material.setZWrite(false);
    material.setBlend(true);
    // SavedBlend is asked too, because a material that did not blend may still hold One as its
    // destination factor.
    material.setOpacity(setFadingBlendFunc(material, driver, alphaByte, SavedBlend && SavedDstBlend == TBlend::One));
    // The fade lowers the alpha that is tested, and must not eat into the outline.
    if (!driver.hasBlendConstantColor() && material.getAlphaTest())
        material.setAlphaTestThreshold(SavedAlphaTestThreshold * globalAlpha);
}

void CMeshBlender::restoreGlobalAlpha(CMaterial &material, const IDriver &driver, bool disableZWrite) const
{
    if (disableZWrite)
        material.setZWrite(SavedZWrite);
    material.setBlend(SavedBlend);
    material.setOpacity(SavedDiffuseAlpha);
    material.setBlendFunc(SavedSrcBlend, SavedDstBlend);
    // The same condition as in prepareGlobalAlpha, so that the threshold is put back just where it
    // was scaled.
    if (!driver.hasBlendConstantColor() && material.getAlphaTest())
        material.setAlphaTestThreshold(SavedAlphaTestThreshold);
}

void CMeshBlender::prepareGlobalAlphaCoarse(CMaterial &material, IDriver &driver, CRGBA color, float globalAlpha,
                                            bool disableZWrite)
{
    SavedColor = material.getColor();
    SavedSrcBlend = material.getSrcBlend();
    SavedDstBlend = material.getDstBlend();

    if (disableZWrite)
        material.setZWrite(false);
    material.setBlend(true);
    // The alpha that came with the colour is replaced, not multiplied.
    color.A = setFadingBlendFunc(material, driver, toAlphaByte(globalAlpha), false);
    material.setColor(color);
    if (!driver.hasBlendConstantColor())
        material.setAlphaTestThreshold(globalAlpha * CoarseAlphaThreshold);
}

void CMeshBlender::restoreGlobalAlphaCoarse(CMaterial &material, const IDriver &driver, bool disableZWrite) const
{
    material.setColor(SavedColor);
    material.setBlendFunc(SavedSrcBlend, SavedDstBlend);
    // Z-write, blending and threshold return to fixed values, not saved ones: a coarse material is
    // expected to arrive with z-write on, blending off and a threshold of 0.5.
    if (disableZWrite)
        material.setZWrite(true);
    material.setBlend(false);
    if (!driver.hasBlendConstantColor())
        material.setAlphaTestThreshold(CoarseAlphaThreshold);
}

} // namespace KV3D

/*
 * Keeps the render state that particle kinds share: blending, depth test and texture stages. The
 * blending mode and the depth test are not stored apart but read back from the material, and
 * saving relies on that.
 */
#include "wyx/3d/particle/kinds/ps_material.h"

#include "wyx/3d/texture/texture_mem.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/stream.h"

namespace KV3D
{

namespace
{

using TBlend = CMaterial::TBlend;

// These bits are part of the version 3 record, so their values must not change.
constexpr uint8 DepthTestBit = 0x01;
constexpr uint8 DepthBiasBit = 0x02;

} // namespace

void setupModulatedStage(CMaterial &material, uint32 stage, CMaterial::TTexSource source0,
                         CMaterial::TTexSource source1)
{
    material.texEnvOpRGB(stage, CMaterial::TTexOperator::Modulate);
    material.texEnvOpAlpha(stage, CMaterial::TTexOperator::Modulate);
    material.texEnvArg0RGB(stage, source0, CMaterial::SrcColor);
    material.texEnvArg1RGB(stage, source1, CMaterial::SrcColor);
    material.texEnvArg0Alpha(stage, source0, CMaterial::SrcAlpha);
    material.texEnvArg1Alpha(stage, source1, CMaterial::SrcAlpha);
}

// Starts with the blending state of Add, so getBlendingMode recognises a material that was never
// given a mode.
CPSMaterial::CPSMaterial()
{
    _Mat.setBlend(true);
    _Mat.setBlendFunc(TBlend::One, TBlend::One);
    _Mat.setZWrite(false);
}

void CPSMaterial::setBlendingMode(TBlendingMode mode)
{
    switch (mode)
    {
    case Add:
        _Mat.setBlend(true);
        _Mat.setBlendFunc(TBlend::One, TBlend::One);
        _Mat.setZWrite(false);
        _Mat.setAlphaTest(false);
        break;
    case Modulate:
        _Mat.setBlend(true);
        _Mat.setBlendFunc(TBlend::Zero, TBlend::SrcColor);
        _Mat.setZWrite(false);
        _Mat.setAlphaTest(false);
        break;
    case AlphaBlend:
        _Mat.setBlend(true);
        _Mat.setBlendFunc(TBlend::SrcAlpha, TBlend::InvSrcAlpha);
        _Mat.setZWrite(false);
        _Mat.setAlphaTest(false);
        break;
    // The only mode that writes depth: its pixels are either kept whole or dropped. The blend
    // function stays as it was, which does no harm to getBlendingMode, as that looks at the blend
    // switch first.
    case AlphaTest:
        _Mat.setBlend(false);
        _Mat.setZWrite(true);
        _Mat.setAlphaTest(true);
        break;
    }
}

// Recognises just the blend functions that setBlendingMode sets. Another pair set directly on the
// material ends in the assertion, and so would saving it.
CPSMaterial::TBlendingMode CPSMaterial::getBlendingMode() const
{
    if (!_Mat.getBlend())
        return AlphaTest;
    const TBlend source = _Mat.getSrcBlend();
    const TBlend destination = _Mat.getDstBlend();
    if (source == TBlend::One && destination == TBlend::One)
        return Add;
    if (source == TBlend::Zero && destination == TBlend::SrcColor)
        return Modulate;
    if (source == TBlend::SrcAlpha && destination == TBlend::InvSrcAlpha)
        return AlphaBlend;
    kvassertAs(false, "0");
    return AlphaTest;
}

void CPSMaterial::enableZTest(bool enabled)
{
    // Depth testing is switched off by a comparison that always passes, which is also how
    // isZTestEnabled recognises it.
    _Mat.setZFunc(enabled ? CMaterial::TZFunc::Less : CMaterial::TZFunc::Always);
}

bool CPSMaterial::isZTestEnabled() const
{
    return _Mat.getZFunc() != CMaterial::TZFunc::Always;
}

// Multiplies the result of stage 0 by a constant colour in stage 1. Switching it off only takes
// the texture out of stage 1.
void CPSMaterial::forceModulateConstantColor(bool force, CRGBA color)
{
    if (!force)
    {
        if (_Mat.getTexture(1))
            _Mat.setTexture(1, nullptr);
        return;
    }
    _Mat.texConstantColor(1, color);
    _Mat.texEnvOpRGB(1, CMaterial::TTexOperator::Modulate);
    _Mat.texEnvOpAlpha(1, CMaterial::TTexOperator::Modulate);
    _Mat.texEnvArg0RGB(1, CMaterial::TTexSource::Previous, CMaterial::SrcColor);
    _Mat.texEnvArg1RGB(1, CMaterial::TTexSource::Constant, CMaterial::SrcColor);
    _Mat.texEnvArg0Alpha(1, CMaterial::TTexSource::Previous, CMaterial::SrcAlpha);
    _Mat.texEnvArg1Alpha(1, CMaterial::TTexSource::Constant, CMaterial::SrcAlpha);
    forceTexturedMaterialStages(2);
}

// Gives the first stages a texture and empties the rest. With a count of 2 and a texture in stage
// 0 alone, stage 0 keeps it and stage 1 gets the white pixel, which leaves colours unchanged when
// multiplied.
void CPSMaterial::forceTexturedMaterialStages(uint32 count)
{
    for (uint32 stage = 0; stage < IDRV_MAT_MAXTEXTURES; ++stage)
    {
        if (stage < count)
        {
            if (!_Mat.getTexture(stage))
                _Mat.setTexture(stage, CTextureMem::getWhitePixelTexture());
        }
        else if (_Mat.getTexture(stage))
        {
            _Mat.setTexture(stage, nullptr);
        }
    }
}

void CPSMaterial::serial(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(3);
    TBlendingMode mode = getBlendingMode();
    stream.serialEnumValue(mode);
    if (stream.isReading())
        setBlendingMode(mode);
    // Version 2 holds the depth test as a bool, version 3 as a bit in a byte; version 1 holds
    // neither.
    if (version == 2)
    {
        bool depthTest = isZTestEnabled();
        stream.serial(depthTest);
        if (stream.isReading())
            enableZTest(depthTest);
    }
    if (version >= 3)
    {
        uint8 flags = (isZTestEnabled() ? DepthTestBit : 0) | (_Mat.getZBias() != 0.f ? DepthBiasBit : 0);
        stream.serial(flags);
        if (stream.isReading())
            enableZTest((flags & DepthTestBit) != 0);
        // Tested after the flags went through the stream, so reading and writing agree on whether
        // a bias follows.
        if (flags & DepthBiasBit)
        {
            float bias = _Mat.getZBias();
            stream.serial(bias);
            if (stream.isReading())
                _Mat.setZBias(bias);
        }
    }
}

} // namespace KV3D

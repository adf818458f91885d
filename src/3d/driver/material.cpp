/*
 * Keeps the render state of a material and tells whether a driver can draw it. Setters store a
 * value and note the kind of change as bits in _Touched. The shader type governs what the texture
 * and light map calls accept, so it has to be set before them. Textures are prepared by first
 * selecting a set and then handing the textures to the driver.
 */
#include "wyx/3d/driver/material.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/misc/log/debug.h"

#include <algorithm>

using namespace KVMISC;

namespace KV3D
{

namespace
{

/// Each of the three special operators also needs what the higher ones need.
bool supportsOperator(const IDriver &driver, CMaterial::TTexOperator op, uint32 stage, bool forceBaseCaps)
{
    switch (op)
    {
    case CMaterial::TTexOperator::MixByConstant:
        if (!driver.supportTexEnvOperator7())
            return false;
        [[fallthrough]];
    case CMaterial::TTexOperator::Operator8:
        // Forcing base capabilities rules out Operator8 and MixByConstant, but Operator9 still
        // depends on the driver alone.
        if (forceBaseCaps || !driver.supportTexEnvOperator8() || !driver.supportTexEnvOperator8AtStage(stage))
            return false;
        [[fallthrough]];
    case CMaterial::TTexOperator::Operator9:
        return driver.supportTexEnvOperator9();
    default:
        return true;
    }
}

bool supportsStages(const IDriver &driver, const CMaterial &material, bool forceBaseCaps)
{
    uint32 stageCount = driver.getTextureStageCount();
    // A driver with exactly three stages is treated as having two, while one with four keeps four
    // unless base capabilities are forced.
    if (stageCount == 3 || forceBaseCaps)
        stageCount = std::min(stageCount, 2u);
    if (material.getNumUsedTextureStages() > stageCount)
        return false;

    // The loop goes over the full range, because the count above stops at the first empty stage
    // and a texture may sit beyond it.
    for (uint32 stage = 0; stage < IDRV_MAT_MAXTEXTURES; ++stage)
    {
        if (!material.texturePresent(stage))
            continue;
        for (const auto op : {material.getTexEnvOpRGB(stage), material.getTexEnvOpAlpha(stage)})
            if (!supportsOperator(driver, op, stage, forceBaseCaps))
                return false;
    }
    return true;
}

} // namespace

// DrvInfos is left out of the copy, so this material keeps its own driver data. That data may
// reflect the old state, hence everything is marked as touched.
CMaterial &CMaterial::operator=(const CMaterial &other)
{
    _ShaderType = other._ShaderType;
    _Flags = other._Flags;
    _SrcBlend = other._SrcBlend;
    _DstBlend = other._DstBlend;
    _ZFunction = other._ZFunction;
    _ZBias = other._ZBias;
    _Color = other._Color;
    _Emissive = other._Emissive;
    _Ambient = other._Ambient;
    _Diffuse = other._Diffuse;
    _Specular = other._Specular;
    _Shininess = other._Shininess;
    _AlphaTestThreshold = other._AlphaTestThreshold;
    _TexCoordGenMode = other._TexCoordGenMode;
    _TexUserMat = other._TexUserMat;
    _Textures = other._Textures;
    _TexAddrMode = other._TexAddrMode;
    _TexEnvs = other._TexEnvs;
    _LightMaps = other._LightMaps;
    _LightMapFlag = other._LightMapFlag;
    _Touched = TouchedAll;
    return *this;
}

CMaterial::~CMaterial()
{
    DrvInfos.kill();
}

void CMaterial::initUnlit()
{
    // The shader goes first: under LightMap or Shader2, the loop below would trip the assertion in
    // setTexture for stages above 0.
    setShader(Normal);
    setLighting(false);
    setColor(CRGBA::White);
    for (uint32 stage = 0; stage < IDRV_MAT_MAXTEXTURES; ++stage)
        setTexture(stage, nullptr);
    setZBias(0);
    setZFunc(TZFunc::LessEqual);
    setZWrite(true);
    setBlend(false);
    setAlphaTestThreshold(0.5f);
}

void CMaterial::initLighted()
{
    initUnlit();
    setLighting(true);
}

void CMaterial::setShader(TShader shader)
{
    // The textures are cleared under the old shader's rules. LightMap and Shader2 accept stage 0
    // alone, and for Shader2 clearing that one empties stage 1 as well.
    const uint32 stageCount = _ShaderType == LightMap || _ShaderType == Shader2 ? 1 : IDRV_MAT_MAXTEXTURES;
    for (uint32 stage = 0; stage < stageCount; ++stage)
        setTexture(stage, nullptr);
    // This has to precede the change of type, since setUpTintStages leaves the type at Normal.
    if (shader == Shader2)
        setUpTintStages();
    change(_ShaderType, shader, TouchedShader);
}

void CMaterial::setUpTintStages()
{
    // The texture environment setters assert the Normal type. The caller stores the real type
    // afterwards.
    _ShaderType = Normal;
    // The first stage blends between texture and constant colour by the texture's alpha, and
    // passes the incoming alpha on.
    texEnvOpRGB(0, TTexOperator::MixByTextureAlpha);
    texEnvArg0RGB(0, TTexSource::Texture, SrcColor);
    texEnvArg1RGB(0, TTexSource::Constant, SrcColor);
    texEnvOpAlpha(0, TTexOperator::Replace);
    texEnvArg0Alpha(0, TTexSource::Previous, SrcAlpha);

    // The second stage multiplies that result by the diffuse colour, so 0.5 under a diffuse of 0.5
    // comes out as 0.25.
    texEnvOpRGB(1, TTexOperator::Modulate);
    texEnvArg0RGB(1, TTexSource::Previous, SrcColor);
    texEnvArg1RGB(1, TTexSource::Diffuse, SrcColor);
    texEnvOpAlpha(1, TTexOperator::Modulate);
    texEnvArg0Alpha(1, TTexSource::Previous, SrcAlpha);
}

void CMaterial::setBlendFunc(TBlend src, TBlend dst)
{
    change(_SrcBlend, src, TouchedBlendFunc);
    change(_DstBlend, dst, TouchedBlendFunc);
}

void CMaterial::setColor(CRGBA color)
{
    if (color != _Color)
        change(_Color, color, TouchedColor);
}

void CMaterial::setLighting(bool on, CRGBA emissive, CRGBA ambient, CRGBA diffuse, CRGBA specular, float shininess)
{
    setFlag(IDRV_MAT_LIGHTING, on, TouchedLighting);
    _Emissive = emissive;
    _Ambient = ambient;
    _Diffuse = diffuse;
    _Specular = specular;
    _Shininess = shininess;
}

void CMaterial::setTexture(uint32 n, ITexture *texture)
{
    kvassertAs(n < IDRV_MAT_MAXTEXTURES, "n<IDRV_MAT_MAXTEXTURES");
    if (n >= IDRV_MAT_MAXTEXTURES)
        return;
    kvassertAs(n == 0 || (_ShaderType != Shader2 && _ShaderType != LightMap), "n==0");

    const auto store = [&](uint32 stage)
    {
        _Textures[stage] = texture;
        // The texture bits of the stages are adjacent: stage 2 sets the bit two places above
        // TouchedTexture.
        _Touched |= TouchedTexture << stage;
    };
    // Shader2 runs on two stages, so its texture goes into both, and getNumUsedTextureStages then
    // counts both.
    if (_ShaderType == Shader2)
    {
        store(0);
        store(1);
    }
    else
    {
        store(n);
    }
}

ITexture *CMaterial::getTexture(uint32 n) const
{
    kvassertAs(n < IDRV_MAT_MAXTEXTURES, "n<IDRV_MAT_MAXTEXTURES");
    return n < IDRV_MAT_MAXTEXTURES ? _Textures[n].get() : nullptr;
}

// Counts the unbroken run from stage 0: textures in stages 0 and 2 give 1.
uint32 CMaterial::getNumUsedTextureStages() const
{
    uint32 count = 0;
    while (count < IDRV_MAT_MAXTEXTURES && _Textures[count])
        ++count;
    return count;
}

void CMaterial::selectTextureSet(uint32 index)
{
    for (ITexture *texture : _Textures)
        if (texture)
            texture->selectTexture(index);
}

void CMaterial::flushTextures(IDriver &driver, uint32 index)
{
    // The choice has to come before the preparation, or the driver would be given the textures
    // with their earlier selection.
    selectTextureSet(index);
    for (ITexture *texture : _Textures)
        if (texture)
            driver.prepareTexture(*texture);
    // Light maps may remain from an earlier shader type, so they are prepared just for the type
    // that uses them.
    if (_ShaderType != LightMap)
        return;
    for (const CLightMap &lightMap : _LightMaps)
        if (lightMap.Texture)
            driver.prepareTexture(*lightMap.Texture);
}

// Gives access to a light map for writing, growing the list as needed: index 3 on an empty list
// makes four entries, the first three with default values. The sum is done in size_t so that the
// largest index can't wrap to 0. The reference holds until the list grows again.
CMaterial::CLightMap &CMaterial::changeLightMap(uint32 index)
{
    if (index >= _LightMaps.size())
        _LightMaps.resize(size_t{index} + 1);
    _Touched |= TouchedLightMaps;
    return _LightMaps[index];
}

void CMaterial::setLightMap(uint32 index, ITexture *texture)
{
    kvassertAs(_ShaderType == LightMap, "_ShaderType==CMaterial::LightMap");
    changeLightMap(index).Texture = texture;
}

ITexture *CMaterial::getLightMap(uint32 index) const
{
    kvassertAs(_ShaderType == LightMap, "_ShaderType==CMaterial::LightMap");
    // Reading doesn't grow the list; an index past the end gives null.
    return index < _LightMaps.size() ? _LightMaps[index].Texture.get() : nullptr;
}

void CMaterial::setLightMapFactor(uint32 index, CRGBA factor)
{
    // With another shader type the factor is silently ignored, whereas setLightMap asserts.
    if (_ShaderType == LightMap)
        changeLightMap(index).Factor = factor;
}

void CMaterial::setLightMapColors(uint32 index, CRGBA color2, CRGBA color1)
{
    if (_ShaderType != LightMap)
        return;
    CLightMap &lightMap = changeLightMap(index);
    lightMap.Color2 = color2;
    lightMap.Color1 = color1;
}

bool CMaterial::isSupportedByDriver(const IDriver &driver, bool forceBaseCaps) const
{
    // There is no default case, so a value outside the enumeration falls out of the switch,
    // asserts and counts as unsupported.
    switch (_ShaderType)
    {
    case Normal:
        return supportsStages(driver, *this, forceBaseCaps);
    case Shader1:
    case Shader5:
        return false;
    case Shader2:
    case LightMap:
    case Shader4:
    case Cloud:
    case Water:
        return true;
    case Shader6:
    case Shader7:
        return driver.supportPerPixelLighting(_ShaderType == Shader6);
    }
    kvassert(0);
    return false;
}

} // namespace KV3D

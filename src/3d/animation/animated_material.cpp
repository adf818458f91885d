/*
 * Animates the colours, opacity, texture and texture matrices of a material. The values start from
 * the default tracks of the shared base, a channel mixer then drives them, and update carries them
 * to the rendered material when the owner bit is touched. Value ids tie the names, values and
 * default tracks together, so their orders must agree.
 */
#include "wyx/3d/animation/animated_material.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/rounding.h"

#include <algorithm>
#include <cmath>

namespace KV3D
{
namespace
{

// Indexed by value id. Each texture stage takes TexMatParameterCount entries in a row, in the
// order of TTexMatParameter.
constexpr const char *ValueNames[CAnimatedMaterial::AnimValueCount] = {
    "",        "ambient", "diffuse", "specular", "shininess", "emissive", "opacity", "texture", "UTrans0", "VTrans0",
    "UScale0", "VScale0", "WRot0",   "UTrans1",  "VTrans1",   "UScale1",  "VScale1", "WRot1",   "UTrans2", "VTrans2",
    "UScale2", "VScale2", "WRot2",   "UTrans3",  "VTrans3",   "UScale3",  "VScale3", "WRot3"};

uint32 stageOf(uint32 valueId)
{
    // With stages starting at id 8 and five parameters each, id 15 gives stage 7 / 5 = 1 and
    // parameter 7 % 5 = 2, which is UScale1.
    return (valueId - CAnimatedMaterial::FirstTexMatValue) / TexMatParameterCount;
}

uint32 parameterOf(uint32 valueId)
{
    return (valueId - CAnimatedMaterial::FirstTexMatValue) % TexMatParameterCount;
}

} // namespace

CAnimatedMaterial::CAnimatedMaterial(CMaterialAnimBase *baseMat) : _MaterialBase(baseMat)
{
    kvassert(baseMat);
    resize(AnimValueCount);
    // Without a base getDefaultTrack returns null, which the loop below would dereference.
    if (!baseMat)
        return;

    CAnimValueSet defaults;
    for (uint32 valueId = AmbientValue; valueId < AnimValueCount; ++valueId)
        getValue(valueId)->copy(getDefaultTrack(valueId)->eval(0, defaults));
}

std::string CAnimatedMaterial::getMaterialName() const
{
    return checkMaterialBase() ? _MaterialBase->Name : std::string();
}

void CAnimatedMaterial::update()
{
    // The touch bits stay set while there is no material, so the changes are applied once there is
    // one.
    if (!isTouched(OwnerBit) || !_Material)
        return;

    updateColors();
    if (isTouched(TextureValue))
        updateTexture();
    // Any touch rebuilds the matrix of every stage that has its user matrix enabled, whichever
    // value changed.
    for (uint32 stage = 0; stage < IDRV_MAT_MAXTEXTURES; ++stage)
        if (_Material->isUserTexMatEnabled(stage))
            _Material->setUserTexMat(stage, buildTexMat(_TexMats[stage]));

    for (uint32 bit = OwnerBit; bit <= TextureValue; ++bit)
        clearTouch(bit);
}

void CAnimatedMaterial::updateColors()
{
    CRGBA diffuse = _Diffuse.Value;
    // Opacity replaces the alpha of the diffuse colour. Clamping comes before the narrowing cast,
    // which would otherwise wrap: 0.5 gives 127, and 1.5 gives 382, held to 255.
    diffuse.A = static_cast<uint8>(std::clamp(KVMISC::truncateToInt(_Opacity.Value * 255), 0, 255));
    if (_Material->isLighted())
        _Material->setLighting(true, _Emissive.Value, _Ambient.Value, diffuse, _Specular.Value, _Shininess.Value);
    else
        _Material->setColor(diffuse);
}

void CAnimatedMaterial::updateTexture()
{
    // An id without an animated texture leaves the current texture in place.
    if (checkMaterialBase() && _MaterialBase->hasAnimatedTexture(_Texture.Value))
        _Material->setTexture(0, _MaterialBase->getAnimatedTexture(_Texture.Value));
}

CMatrix CAnimatedMaterial::buildTexMat(const CTexMatValues &values)
{
    const float cosine = std::cos(values[TexMatWRot].Value);
    const float sine = std::sin(values[TexMatWRot].Value);
    const float uScale = values[TexMatUScale].Value;
    const float vScale = values[TexMatVScale].Value;
    constexpr CVector centre(0.5f, 0.5f, 0);
    const CVector offset(values[TexMatUTrans].Value, values[TexMatVTrans].Value, 0);

    CMatrix aboutCentre;
    aboutCentre.setRot({uScale * cosine, vScale * sine, 0}, {-uScale * sine, vScale * cosine, 0}, CVector::K);
    // A point p goes to M(p - centre - offset) + centre, M being the scale and rotation. With no
    // rotation, a U scale of 2 and a U offset of 0.25, U = 0.75 becomes 2 * (0.75 - 0.5 - 0.25) +
    // 0.5 = 0.5.
    aboutCentre.setPos(centre + aboutCentre.mulVector(-centre - offset));

    // Artists count V upwards, textures downwards.
    CMatrix flipV;
    flipV.setRot(CVector::I, -CVector::J, CVector::K);
    flipV.setPos(CVector::J);
    // The flip maps V to 1 - V and is its own inverse, so the same matrix converts on the way in
    // and back out.
    return flipV * aboutCentre * flipV;
}

const char *CAnimatedMaterial::getTexMatValueName(uint32 stage, TTexMatParameter parameter)
{
    kvassert(stage < IDRV_MAT_MAXTEXTURES);
    return stage < IDRV_MAT_MAXTEXTURES ? ValueNames[FirstTexMatValue + stage * TexMatParameterCount + parameter] : "";
}

IAnimatedValue *CAnimatedMaterial::getValue(uint32 valueId)
{
    if (!checkValueId(valueId))
        return nullptr;
    if (valueId >= FirstTexMatValue)
        return &_TexMats[stageOf(valueId)][parameterOf(valueId)];

    // Listed in id order from AmbientValue; the table in getDefaultTrack must keep the same order.
    IAnimatedValue *const values[] = {&_Ambient, &_Diffuse, &_Specular, &_Shininess, &_Emissive, &_Opacity, &_Texture};
    return values[valueId - AmbientValue];
}

const char *CAnimatedMaterial::getValueName(uint32 valueId) const
{
    return checkValueId(valueId) ? ValueNames[valueId] : "";
}

ITrack *CAnimatedMaterial::getDefaultTrack(uint32 valueId)
{
    if (!checkMaterialBase() || !checkValueId(valueId))
        return nullptr;
    CMaterialAnimBase &base = *_MaterialBase;
    if (valueId >= FirstTexMatValue)
        return &base.DefaultTexMats[stageOf(valueId)].Tracks[parameterOf(valueId)];

    ITrack *const tracks[] = {&base.DefaultAmbient,   &base.DefaultDiffuse,  &base.DefaultSpecular,
                              &base.DefaultShininess, &base.DefaultEmissive, &base.DefaultOpacity,
                              &base.DefaultTexture};
    return tracks[valueId - AmbientValue];
}

void CAnimatedMaterial::registerToChannelMixer(CChannelMixer *chanMixer, const std::string &prefix)
{
    for (uint32 valueId = AmbientValue; valueId < AnimValueCount; ++valueId)
        addValue(chanMixer, valueId, OwnerBit, prefix, true);
}

bool CAnimatedMaterial::checkValueId(uint32 valueId)
{
    // OwnerBit shares the numbering but is only a touch bit, with no value behind it.
    if (valueId != OwnerBit && valueId < AnimValueCount)
        return true;
    kvstop();
    return false;
}

bool CAnimatedMaterial::checkMaterialBase() const
{
    kvassert(_MaterialBase);
    return _MaterialBase;
}

} // namespace KV3D

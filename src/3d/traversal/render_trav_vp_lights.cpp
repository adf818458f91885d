/*
 * Loads the light and material constants of a lighted vertex program from the lights in
 * _DriverLights. prepareVPLightSetup takes the number of lights, beginVPLightSetup then gathers
 * the colours and places for one program and world matrix, and changeVPLightSetupMaterial follows
 * for each material. The light colours are kept between the last two steps, as the constants hold
 * light and material colours multiplied. The strongest light can be left out and its colours read
 * back by the caller.
 */
#include "wyx/3d/driver/driver.h"
#include "wyx/3d/driver/material.h"
#include "wyx/3d/traversal/render_trav.h"

#include <algorithm>
#include <utility>

using KVMISC::CColorF;

namespace KV3D
{

namespace
{

constexpr IDriver::TProgramKind Kind = IDriver::VertexProgram;

float sumOfChannels(const CColorF &color)
{
    return color.R + color.G + color.B + color.A;
}

} // namespace

void CRenderTrav::prepareVPLightSetup()
{
    // The sun and three point lights are the most that a program takes; further lights enabled in
    // the driver are ignored here.
    _VPNumLights = std::min(_NumLightsEnabled, MaxVPLight);
    _VPLastMaterial.reset();
}

void CRenderTrav::takeVPColors(TVPColors &colors, CRGBA (CLight::*getColor)() const, const TVPIndexes &constants)
{
    for (uint32 light = 0; light < MaxVPLight; ++light)
    {
        // An unused light gets zero constants, because a program may read its slot all the same:
        // the specular fragment adds the last one whatever the count. Unset marks a constant that
        // the program does not have.
        const bool used = light < _VPNumLights;
        colors[light] = used ? (_DriverLights[light].*getColor)() : CRGBA::Black;
        if (!used && constants[light] != CVertexProgramLighted::Unset)
            _Driver->setProgramConstant(Kind, constants[light], 0.f);
    }
}

void CRenderTrav::loadVPLightPlaces(const CVertexProgramLighted &program, const CMatrix &inverseWorldMatrix)
{
    const CVertexProgramLighted::CIndexes &indexes = program.getLightingIndexes();
    // The inverse world matrix takes lights and eye into the space of the model, so the program
    // can light vertices as they are stored. The sign turns the direction towards the sun, and
    // normalizing removes the scale of the matrix.
    const CVector toSun = -inverseWorldMatrix.mulVector(_DriverLights[0].getDirection()).normalized();
    _Driver->setProgramConstant(Kind, indexes.DirOrPos[0], toSun);
    if (program.getLightingFeatures().SupportSpecular)
        _Driver->setProgramConstant(Kind, indexes.EyePosition, inverseWorldMatrix.mulPoint(CamPos));
    for (uint32 light = 1; light < _VPNumLights; ++light)
        _Driver->setProgramConstant(Kind, indexes.DirOrPos[light],
                                    inverseWorldMatrix.mulPoint(_DriverLights[light].getPosition()));
}

void CRenderTrav::beginVPLightSetup(CVertexProgramLighted *program, const CMatrix &inverseWorldMatrix)
{
    _VPCurrent = program;
    // The constants of the new program have not been loaded, so even the same material must be
    // sent again.
    _VPLastMaterial.reset();

    // All the ambient light is summed here and multiplied by the material later, so the program
    // needs one constant for it however many lights there are.
    _VPFinalAmbient = GlobalAmbient;
    for (uint32 light = 0; light < _VPNumLights; ++light)
        _VPFinalAmbient += _DriverLights[light].getAmbient();

    takeVPColors(_VPLightDiffuse, &CLight::getDiffuse, program->getLightingIndexes().Diffuse);
    // Without specular the colours are emptied, since getStrongestLightIndex adds them to the
    // diffuse ones and would count those of an earlier program.
    if (program->getLightingFeatures().SupportSpecular)
        takeVPColors(_VPLightSpecular, &CLight::getSpecular, program->getLightingIndexes().Specular);
    else
        _VPLightSpecular = {};
    loadVPLightPlaces(*program, inverseWorldMatrix);
}

void CRenderTrav::loadVPColors(const TVPColors &colors, CRGBA materialColor, std::optional<float> shininess,
                               const TVPIndexes &constants, sint32 excluded, CRGBA &excludedColor)
{
    // The index is signed so that an excluded of -1 matches no light.
    for (sint32 light = 0; light < static_cast<sint32>(_VPNumLights); ++light)
    {
        CColorF color = colors[light] * materialColor;
        // The caller gets the full colour of the excluded light, while the program gets zero for
        // it and so draws without it.
        if (light == excluded)
            excludedColor = std::exchange(color, {}).toRGBA();
        // The fragment reads the shininess beside the sun's colour, so it is due even where the light is left out.
        color.A = shininess.value_or(color.A);
        _Driver->setProgramConstant(Kind, constants[light], color);
    }
}

void CRenderTrav::changeVPLightSetupMaterial(const CMaterial &material, bool excludeStrongest)
{
    const CVertexProgramLighted *program = _VPCurrent;
    kvassert(program);
    if (!program)
        return;

    const bool specular = program->getLightingFeatures().SupportSpecular;
    // For a program without specular, these two fields hold fixed values, so materials that differ
    // only in them count as equal and are not sent again.
    const CSentMaterial colors{material.getEmissive(), material.getAmbient(), material.getDiffuse(),
                               specular ? material.getSpecular() : CRGBA(), specular ? material.getShininess() : 0};
    if (std::exchange(_VPLastMaterial, colors) == colors)
        return;

    const CVertexProgramLighted::CIndexes &indexes = program->getLightingIndexes();
    _Driver->setProgramConstant(Kind, indexes.Ambient, _VPFinalAmbient * colors.Ambient + colors.Emissive);

    const sint32 excluded = excludeStrongest ? getStrongestLightIndex() : -1;
    loadVPColors(_VPLightDiffuse, colors.Diffuse, {}, indexes.Diffuse, excluded, _StrongestLightDiffuse);
    if (specular)
        loadVPColors(_VPLightSpecular, colors.Specular, colors.Shininess, indexes.Specular, excluded,
                     _StrongestLightSpecular);

    // The fragment takes z as a factor of 1 and x as 0, and w as the final alpha. A diffuse alpha
    // of 51 gives 0, 0, 1, 0.2.
    const float alpha[] = {0, 0, 1, colors.Diffuse.A / 255.f};
    _Driver->setProgramConstantArray(Kind, indexes.DiffuseAlpha, 1, alpha);
}

sint32 CRenderTrav::getStrongestLightIndex() const
{
    // No light gives -1 and the sun alone gives 0, with no colours to compare.
    if (_NumLightsEnabled < 2)
        return static_cast<sint32>(_NumLightsEnabled) - 1;

    // Point lights come strongest first.
    const auto strength = [this](uint32 light)
    { return sumOfChannels(_VPLightDiffuse[light]) + sumOfChannels(_VPLightSpecular[light]); };
    // On a tie the point light wins over the sun.
    return strength(1) >= strength(0) ? 1 : 0;
}

void CRenderTrav::getStrongestLightColors(CRGBA &diffuse, CRGBA &specular) const
{
    // The stored colours are those of the last material that was set with excludeStrongest, so
    // that call must come first.
    const bool lit = getStrongestLightIndex() != -1;
    diffuse = lit ? _StrongestLightDiffuse : CRGBA::Black;
    specular = lit ? _StrongestLightSpecular : CRGBA::Black;
}

} // namespace KV3D

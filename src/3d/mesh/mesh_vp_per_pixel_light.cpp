/*
 * Lights a mesh per pixel with the model's strongest light, while a generated vertex program
 * handles the other lights per vertex. The program text is assembled from a head that depends on
 * the variant, a lighting fragment and a fixed tail, and each variant is built on first use. begin
 * must run first for a model: it loads the lights, picks the variant that fits the strongest one
 * and sets the constants. After that, setupMaterial turns the program on or off for each material
 * and rebinds the vertices when that changes.
 */
#include "wyx/3d/mesh/mesh_vp_per_pixel_light.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/driver/material.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/misc/stream/stream.h"
#include "wyx/misc/text/string_utils.h"

#include <array>
#include <string>

namespace KV3D
{

namespace
{

// The constant registers of the program text. The light and the viewer are in object space.
constexpr uint32 ModelViewProjectionConstant = 0;
// The program text spells these registers as c[4] and c[5], and the matrix as c[0] to c[3], so a
// change here must be made there too.
constexpr uint32 StrongestLight = 4;
constexpr uint32 ViewerPos = 5;
// The lighting fragment's constants start here, clear of the registers above.
constexpr uint32 LightingConstants = 24;

// The bits of a variant's number.
constexpr uint32 PointLightBit = 1;
// The bits add up to the variant's number: 5 is a point light with normalizing and no specular.
constexpr uint32 SpecularBit = 2;
constexpr uint32 NormalizeBit = 4;

// Scales the register by the inverse root of its dot product with itself: (3, 0, 4) has 25, so it
// is multiplied by 0.2 and becomes (0.6, 0, 0.8). It overwrites R0.w.
std::string normalize(const std::string &reg)
{
    return "DP3 R0.w, " + reg + ", " + reg + ";\nRSQ R0.w, R0.w;\nMUL " + reg + ", " + reg + ", R0.w;\n";
}

/// Leaves the normal in R6, the tangent in R1 and the binormal in R2.
std::string buildBasis(bool normalized)
{
    std::string text = "MOV R6, v[2];\nMOV R1, v[9];\n";
    // Besides scaling, this takes the normal's share out of the tangent so that the two are
    // perpendicular. For normal (0, 0, 1) and tangent (0.6, 0, 0.8) the share is 0.8, which leaves
    // (0.6, 0, 0) and, once scaled, (1, 0, 0).
    if (normalized)
        text += normalize("R6") + "DP3 R0.w, R6, R1;\nMAD R1, -R0.w, R6, R1;\n" + normalize("R1");
    // The two lines form the cross product of normal and tangent: (0, 0, 1) and (1, 0, 0) give (0,
    // 1, 0).
    return text + "MUL R2, R6.yzxw, R1.zxyw;\nMAD R2, -R1.yzxw, R6.zxyw, R2;\n";
}

// Needs the basis in R1, R2 and R6; a dot product with each of them gives x, y and z in tangent
// space.
std::string writeInTangentSpace(const std::string &output, const std::string &reg)
{
    return "DP3 " + output + ".x, R1, " + reg + ";\nDP3 " + output + ".y, R2, " + reg + ";\nDP3 " + output +
           ".z, R6, " + reg + ";\n";
}

/// Ends with the position in R5 and the normal in R6, for the lighting fragment.
std::string buildHead(uint32 variant)
{
    std::string text = "!!VP1.0\n" + buildBasis((variant & NormalizeBit) != 0);
    // R3 points from the vertex to the light. For a point light that differs per vertex and needs
    // scaling to unit length, while a directional light only has its direction reversed.
    text += variant & PointLightBit ? "ADD R3, c[4], -v[0];\n" + normalize("R3") : "MOV R3, -c[4];\n";
    text += writeInTangentSpace("o[TEX0]", "R3");
    if (variant & SpecularBit)
    {
        // R4 becomes the half vector: the unit vector to the viewer plus R3, scaled to unit length
        // again. It therefore has to follow the code that fills R3.
        text += "ADD R4, c[5], -v[0];\n" + normalize("R4") + "ADD R4, R4, R3;\n" + normalize("R4");
        text += writeInTangentSpace("o[TEX2]", "R4");
    }
    return text + "MOV R5, v[0];\n";
}

constexpr const char *Separator = "\n# ***************\n";

// Comes last because END closes the program.
constexpr const char *Tail = R"(DP4 o[HPOS].x, c[0], v[0];
DP4 o[HPOS].y, c[1], v[0];
DP4 o[HPOS].z, c[2], v[0];
DP4 o[HPOS].w, c[3], v[0];
MOV o[TEX1], v[8];
END
)";

} // namespace

class CVertexProgramPerPixelLight : public CVertexProgramLighted
{
public:
    explicit CVertexProgramPerPixelLight(uint32 variant)
        : CVertexProgramLighted({MaxVPLight - 1, (variant & SpecularBit) != 0, false, LightingConstants})
    {
        // The fragment is generated from the features that the base class holds, so the text
        // matches the lighting setup made for this program.
        const CFeatures &features = getLightingFeatures();
        auto *source = new CSource;
        source->DisplayName = KVMISC::toString("wyxvp/MeshVPPerPixel/%i", int(variant));
        source->Profile = wyxvp;
        source->setSourceText(buildHead(variant) + Separator +
                              CRenderTrav::getLightVPFragmentWyxVP(features.NumActivePointLights, LightingConstants,
                                                                   features.SupportSpecular, features.Normalize) +
                              Separator + Tail);
        source->ParamIndices = {{"modelViewProjection", ModelViewProjectionConstant}};
        addSource(source);
    }

    /// They last as long as the process.
    static CVertexProgramPerPixelLight &getVariant(uint32 variant)
    {
        // A program is created when its variant is first asked for and then shared by all
        // materials. The number must be below NumVp.
        static std::array<CCountedPtr<CVertexProgramPerPixelLight>, CMeshVPPerPixelLight::NumVp> variants;
        if (!variants[variant])
            variants[variant] = new CVertexProgramPerPixelLight(variant);
        return *variants[variant];
    }
};

void CMeshVPPerPixelLight::serial(IStream &stream)
{
    // The other members describe the driver's current state and are not stored.
    stream.serialClassVersion(0);
    stream.serial(Specular);
}

void CMeshVPPerPixelLight::enable(bool on, IDriver *drv)
{
    // A call that changes nothing returns here even if another variant is now wanted, so switching
    // variants means turning the program off first.
    if (on == _Enabled)
        return;
    kvassert(drv);
    if (!drv)
        return;

    CVertexProgramPerPixelLight *variant = nullptr;
    if (on)
        variant = &CVertexProgramPerPixelLight::getVariant((drv->getSkinRenderFlag() ? NormalizeBit : 0) |
                                                           (Specular ? SpecularBit : 0) |
                                                           (_StrongestIsPoint ? PointLightBit : 0));
    // If the driver refuses the program, _Enabled is still set but _ActiveVp is null, which is how
    // loadModelLights notices the failure.
    _ActiveVp = drv->activeVertexProgram(variant) ? variant : nullptr;
    _Enabled = on;
}

const CLight *CMeshVPPerPixelLight::loadModelLights(IDriver *drv, CRenderTrav &renderTrav,
                                                    const CMatrix &invertedModelMatrix)
{
    enable(true, drv);
    if (!_ActiveVp)
        return nullptr;
    // The setup is made for the active program, and the strongest light is asked for only after
    // it. Null means that the program was refused or that there is no such light.
    renderTrav.beginVPLightSetup(_ActiveVp, invertedModelMatrix);
    const sint32 strongest = renderTrav.getStrongestLightIndex();
    return strongest >= 0 ? &renderTrav.getDriverLight(strongest) : nullptr;
}

bool CMeshVPPerPixelLight::begin(IDriver *drv, CScene *scene, CMeshBaseInstance *, const CMatrix &invertedModelMatrix,
                                 const CVector &viewerPos)
{
    // Leaves before any state is touched, so there is nothing to turn off.
    if (drv->shouldAvoidVertexPrograms() || !drv->supportPerPixelLighting(Specular))
        return false;

    CRenderTrav &renderTrav = scene->getRenderTrav();
    renderTrav.prepareVPLightSetup();
    // The strongest light is known once this model's lights are loaded, and its kind chooses the variant: the first
    // guess is the kind that the last model had.
    const CLight *light = loadModelLights(drv, renderTrav, invertedModelMatrix);
    if (light && (light->getMode() == CLight::PointLight) != _StrongestIsPoint)
    {
        _StrongestIsPoint = !_StrongestIsPoint;
        // enable(true) does nothing while the program is on, so the old variant has to be switched
        // off before the other kind can be loaded.
        enable(false, drv);
        light = loadModelLights(drv, renderTrav, invertedModelMatrix);
    }
    // The program head knows point and directional lights only, so a spotlight is turned down like
    // a missing light, with the program off again.
    if (!light || light->getMode() == CLight::SpotLight)
    {
        enable(false, drv);
        return false;
    }
    // The program compares these with untransformed vertices, hence the inverted model matrix. A
    // position is moved as a point, while a direction must not pick up the translation.
    drv->setProgramConstant(IDriver::VertexProgram, StrongestLight,
                            _StrongestIsPoint ? invertedModelMatrix.mulPoint(light->getPosition())
                                              : invertedModelMatrix.mulVector(light->getDirection()));
    // Only the specular variants read this register.
    if (Specular)
        drv->setProgramConstant(IDriver::VertexProgram, ViewerPos, invertedModelMatrix.mulPoint(viewerPos));
    drv->setUniformMatrix(IDriver::VertexProgram, ModelViewProjectionConstant, IDriver::ModelViewProjection,
                          IDriver::Identity);
    return true;
}

bool CMeshVPPerPixelLight::updateForMaterial(const CMaterial &material, IDriver *drv, CScene *scene)
{
    const bool on = material.getShader() == CMaterial::Shader6 || material.getShader() == CMaterial::Shader7;
    // Must be worked out before enable changes _Enabled.
    const bool switches = on != _Enabled;
    enable(on, drv);
    if (on)
    {
        CRenderTrav &renderTrav = scene->getRenderTrav();
        // The light colors depend on the material, so they are set again for each one even when
        // the program stays on.
        renderTrav.changeVPLightSetupMaterial(material, true);
        CRGBA diffuse;
        CRGBA specular;
        renderTrav.getStrongestLightColors(diffuse, specular);
        drv->setPerPixelLightColors(diffuse, specular, material.getShininess());
    }
    return switches;
}

void CMeshVPPerPixelLight::setupMaterial(const CMaterial &material, IDriver *drv, CScene *scene,
                                         CVertexBuffer *vertices)
{
    // A driver binds vertices differently with and without a program.
    if (updateForMaterial(material, drv, scene))
        drv->activeVertexBuffer(*vertices);
}

} // namespace KV3D

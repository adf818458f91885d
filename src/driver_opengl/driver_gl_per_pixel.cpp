#include "driver_gl.h"
#include "wyx/misc/log/debug.h"

#include <algorithm>
#include <string>

namespace KV3D
{
namespace
{

// The bits of a pixel program's number.
constexpr uint32 SpecularBit = 1;
constexpr uint32 ColorTextureBit = 2;
constexpr uint32 NormalMapBit = 4;

// The parameters of the pixel programs.
constexpr GLuint LightDiffuseParameter = 0;
constexpr GLuint LightSpecularParameter = 1;

/// Makes a unit vector of `vector` in the register `reg`.
std::string normalizeInto(const std::string &reg, const std::string &vector)
{
    return "DP3 " + reg + ".w, " + vector + ", " + vector + ";\nRSQ " + reg + ".w, " + reg + ".w;\nMUL " + reg +
           ".xyz, " + vector + ", " + reg + ".w;\n";
}

/// The pixel stage of the per-pixel-lighting vertex programs, which leave the direction to the light in tangent space
/// in texture coordinates 0, the material's coordinates in 1 and, for specular lighting, the half-way vector in 2.
/// The normal map stores a tangent-space normal as 0.5 + 0.5 × n. Colour 0 holds the ambient light and the other
/// lights, colour 1 their specular part.
std::string buildPixelProgram(uint32 variant)
{
    const bool specular = (variant & SpecularBit) != 0;
    std::string text = "!!ARBfp1.0\n"
                       "PARAM lightDiffuse = program.env[0];\n"
                       "PARAM lightSpecular = program.env[1];\n"
                       "PARAM numbers = {2, -1, 0, 1};\n"
                       "TEMP normal, toLight, halfway, lit, color, texel;\n";
    if (variant & NormalMapBit)
        text += "TEX texel, fragment.texcoord[1], texture[1], 2D;\n"
                "MAD texel.xyz, texel, numbers.x, numbers.y;\n" +
                normalizeInto("normal", "texel");
    else
        text += "MOV normal, numbers.zzww;\n";
    text += normalizeInto("toLight", "fragment.texcoord[0]") + "DP3 lit.x, normal, toLight;\n";
    if (specular)
        text += normalizeInto("halfway", "fragment.texcoord[2]") + "DP3 lit.y, normal, halfway;\n"
                                                                   "MOV lit.w, lightSpecular.w;\n";
    else
        text += "MOV lit.yw, numbers.z;\n";
    text += "LIT lit, lit;\n"
            "MAD color, lit.y, lightDiffuse, fragment.color.primary;\n"
            "MOV color.w, fragment.color.primary.w;\n";
    if (variant & ColorTextureBit)
        text += "TEX texel, fragment.texcoord[1], texture[0], 2D;\n"
                "MUL color, color, texel;\n";
    if (specular)
        text += "MAD color.xyz, lit.z, lightSpecular, color;\n"
                "ADD color.xyz, color, fragment.color.secondary;\n";
    return text + "MOV_SAT result.color, color;\nEND\n";
}

/// A texture that the pixel programs can read from the stage, or null.
ITexture *findPlainTexture(const CMaterial &material, uint32 stage)
{
    ITexture *texture = material.getTexture(stage);
    return texture && !texture->isTextureCube() ? texture : nullptr;
}

} // namespace

void CDriverGL::compilePixelPrograms()
{
    releasePixelPrograms();
    if (!_ProgramGl.isLoaded())
        return;
    for (uint32 variant = 0; variant < _PixelPrograms.size(); ++variant)
    {
        const CGlProgramFunctions::CLoad load =
            _ProgramGl.loadProgram(GL_FRAGMENT_PROGRAM_ARB, buildPixelProgram(variant));
        _PixelPrograms[variant] = load.Name;
        if (load.Name != 0)
            continue;
        // A GL without fragment programs refuses the target itself.
        kvinfo("No per-pixel lighting: the GL refuses its pixel program %u (%s)", variant, load.Reason.c_str());
        releasePixelPrograms();
        return;
    }
    _ProgramGl.bindProgram(GL_FRAGMENT_PROGRAM_ARB, 0);
}

void CDriverGL::releasePixelPrograms()
{
    for (GLuint &program : _PixelPrograms)
    {
        if (program != 0 && _Window.isOpen())
            _ProgramGl.deletePrograms(1, &program);
        program = 0;
    }
}

bool CDriverGL::supportPerPixelLighting(bool) const
{
    // The programs are all there or none is.
    return !shouldAvoidVertexPrograms() && _PixelPrograms[0] != 0;
}

void CDriverGL::setPerPixelLightColors(CRGBA diffuse, CRGBA specular, float shininess)
{
    _PerPixelDiffuse = diffuse;
    _PerPixelSpecular = specular;
    _PerPixelShininess = std::clamp(shininess, 0.f, 128.f);
}

bool CDriverGL::lightsPerPixel() const
{
    const CMaterial::TShader shader = _Material.getShader();
    return (shader == CMaterial::Shader6 || shader == CMaterial::Shader7) && _BoundProgram != 0 &&
           supportPerPixelLighting(shader == CMaterial::Shader6);
}

void CDriverGL::bindPerPixelStages()
{
    ITexture *color = findPlainTexture(_Material, 0);
    ITexture *normals = findPlainTexture(_Material, 1);
    for (uint32 stage = 0; stage < IDRV_MAT_MAXTEXTURES; ++stage)
        bindStage(stage, stage == 0 ? color : stage == 1 ? normals : nullptr, CTexEnv(), stage);

    const bool specular = _Material.getShader() == CMaterial::Shader6;
    const GLuint program =
        _PixelPrograms[(specular ? SpecularBit : 0) | (color ? ColorTextureBit : 0) | (normals ? NormalMapBit : 0)];
    _ProgramGl.bindProgram(GL_FRAGMENT_PROGRAM_ARB, program);
    std::array<GLfloat, 4> specularAndShininess = toGlColor(_PerPixelSpecular);
    specularAndShininess[3] = _PerPixelShininess;
    _ProgramGl.programEnvParameter4fv(GL_FRAGMENT_PROGRAM_ARB, LightDiffuseParameter,
                                      toGlColor(_PerPixelDiffuse).data());
    _ProgramGl.programEnvParameter4fv(GL_FRAGMENT_PROGRAM_ARB, LightSpecularParameter, specularAndShininess.data());
    glEnable(GL_FRAGMENT_PROGRAM_ARB);
}

void CDriverGL::unbindPerPixelStages()
{
    glDisable(GL_FRAGMENT_PROGRAM_ARB);
    _ProgramGl.bindProgram(GL_FRAGMENT_PROGRAM_ARB, 0);
}

} // namespace KV3D

#include "wyx/3d/vegetation/vertex_program_veget.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/vegetation/vegetable_types.h"
#include "wyx/misc/text/string_utils.h"

#include <numbers>
#include <string>

namespace KV3D
{

namespace
{

using CIndices = CVertexProgramVeget::CIndices;

constexpr CProgramConstant<CIndices> Constants[] = {
    {"programConstants0", 8, &CIndices::ProgramConstants0, "m_Idx.ProgramConstants0 != ~0"},
    {"directionalLight", 9, &CIndices::DirectionalLight, "m_Idx.DirectionalLight != ~0"},
    {"viewCenter", 10, &CIndices::ViewCenter, "m_Idx.ViewCenter != ~0"},
    {"negInvTransDist", 11, &CIndices::NegInvTransDist, "m_Idx.NegInvTransDist != ~0"},
    {"angleAxis", 16, &CIndices::AngleAxis, "m_Idx.AngleAxis != ~0"},
    {"wind", 17, &CIndices::Wind, "m_Idx.Wind != ~0"},
    {"cosCoeff0", 18, &CIndices::CosCoeff0, "m_Idx.CosCoeff0 != ~0"},
    {"cosCoeff1", 19, &CIndices::CosCoeff1, "m_Idx.CosCoeff1 != ~0"},
    {"cosCoeff2", 20, &CIndices::CosCoeff2, "m_Idx.CosCoeff2 != ~0"},
    {"quatConstants", 21, &CIndices::QuatConstants, "m_Idx.QuatConstants != ~0"},
    {"piConstants", 22, &CIndices::PiConstants, "m_Idx.PiConstants != ~0"},
    {"lutSize", 23, &CIndices::LUTSize, "m_Idx.LUTSize != ~0"}};

constexpr uint32 FirstTableRegister = 32;

std::string tableEntryName(uint32 step)
{
    return KVMISC::toString("lut[%i]", static_cast<int>(step));
}

// The inputs are v[0] the position relative to the bend centre, v[2] the normal, v[3] and v[4] the colours, v[8] the
// texture's coordinates, v[9] the bend parameters and v[10] the bend centre.

/// R0.y becomes the plant's place in the wind's cycle, from 0 to 1.
constexpr const char *Start = "!!VP1.0\n"
                              "MAD R0.x, c[17].x, v[9].z, v[9].y;\n"
                              "EXP R0.y, R0.x;\n";

/// Turns the vertex into R5, and leaves the rows of the rotation in R7 to R9.
constexpr const char *Bend =
    // The cosine of the cycle, less 1, from the even powers of an angle within pi of 0.
    "MAD R0.x, R0.y, c[22].z, -c[22].y;\n"
    "MUL R0.x, R0.x, R0.x;\n"
    "MUL R0.y, R0.x, R0.x;\n"
    "MUL R0.zw, R0.xyxy, R0.y;\n"
    "DP4 R0.x, R0, c[18];\n"
    // The bend angle.
    "MAD R0.x, R0.x, c[17].z, c[17].y;\n"
    "MUL R0.x, R0.x, v[9].x;\n"
    // Its cosine and sine give the quaternion.
    "MOV R1.x, c[8].y;\n"
    "MUL R1.y, R0.x, R0.x;\n"
    "MUL R1.z, R1.y, R1.y;\n"
    "MUL R1.w, R1.y, R1.z;\n"
    "DP4 R2.w, R1, c[19];\n"
    "MUL R1, R1, R0.x;\n"
    "DP4 R2.xyz, R1, c[20];\n"
    "MUL R0, R2, c[16];\n"
    // Its matrix, given that the axis is horizontal.
    "MUL R1, R0, c[8].w;\n"
    "MUL R2, R0.yxww, R1.y;\n"
    "MUL R3, R0.yxww, R1.x;\n"
    "MAD R7, R2, c[21].zyyx, c[21].yxxx;\n"
    "MAD R8, R3, c[21].yzzx, c[21].xyxx;\n"
    "MOV R9.x, -R7.z;\n"
    "MOV R9.y, -R8.z;\n"
    "ADD R9.z, R7.x, -R3.y;\n"
    "DP3 R5.x, R7, v[0];\n"
    "DP3 R5.y, R8, v[0];\n"
    "DP3 R5.z, R9, v[0];\n";

/// Pushes the vertex along the wind into R5, then pulls it back to its distance from the bend centre.
constexpr const char *FastBend =
    // Between two entries of the table.
    "MUL R0.x, R0.y, c[23].x;\n"
    "ARL A0.x, R0.x;\n"
    "EXP R1.y, R0.x;\n"
    "MOV R2, c[A0.x+32];\n"
    "MAD R0.xy, R1.y, R2.zwzw, R2;\n"
    "MOV R0.zw, c[8].x;\n"
    "MAD R5, R0, v[0].w, v[0];\n"
    // A vertex on its bend centre has no length to divide by; c[18].w is merely a small number.
    "DP3 R0.x, R5, R5;\n"
    "MAX R0.x, R0.x, c[18].w;\n"
    "RSQ R0.x, R0.x;\n"
    "MUL R0.x, R0.x, v[9].x;\n"
    "MUL R5.xyz, R5, R0.x;\n";

/// Makes R5 relative to the viewer.
constexpr const char *Place = "ADD R5.xyz, R5, v[10];\n"
                              "ADD R5.xyz, R5, -c[10];\n"
                              "MOV R5.w, c[8].y;\n";

/// The normal turns twice as far as the vertex: a bent stalk is steeper at its tip than along its chord.
constexpr const char *Lighted = "DP3 R1.x, R7, v[2];\n"
                                "DP3 R1.y, R8, v[2];\n"
                                "DP3 R1.z, R9, v[2];\n"
                                "DP3 R0.x, R7, R1;\n"
                                "DP3 R0.y, R8, R1;\n"
                                "DP3 R0.z, R9, R1;\n"
                                "DP3 R0.w, R0, R0;\n"
                                "RSQ R0.w, R0.w;\n"
                                "MUL R0.xyz, R0, R0.w;\n"
                                "DP3 R0.x, R0, -c[9];\n"
                                "MAX R0.x, R0.x, c[8].x;\n"
                                "MUL R0.xyz, R0.x, v[3];\n"
                                "ADD o[COL0].xyz, R0, v[4];\n"
                                "MOV o[COL0].w, c[8].y;\n";

constexpr const char *Unlit = "MOV o[COL0].xyz, v[3];\n"
                              "MOV o[COL0].w, c[8].y;\n";

/// Fades out with the distance.
constexpr const char *UnlitAlphaBlend = "MOV o[COL0].xyz, v[3];\n"
                                        "DP3 R0.x, R5, R5;\n"
                                        "RSQ R0.x, R0.x;\n"
                                        "RCP R0.x, R0.x;\n"
                                        "MAD o[COL0].w, R0.x, c[11].x, v[9].w;\n";

/// The alphas of the two colours are the texel of the dynamic light map.
constexpr const char *Project = "DP4 o[HPOS].x, c[0], R5;\n"
                                "DP4 o[HPOS].y, c[1], R5;\n"
                                "DP4 o[HPOS].z, c[2], R5;\n"
                                "DP4 o[HPOS].w, c[3], R5;\n"
                                "MOV o[TEX0].x, v[3].w;\n"
                                "MOV o[TEX0].y, v[4].w;\n"
                                "MOV o[TEX0].zw, c[8].xxxy;\n"
                                "MOV o[TEX1], v[8];\n";

constexpr const char *FogCoordinate = "DP4 o[FOGC].x, c[6], R5;\n";

struct CVariant
{
    const char *Name;
    const char *Bending;
    const char *Coloring;
};

CVariant variantOf(uint32 rdrPass)
{
    if (isLightedRdrPass(rdrPass))
        return {"/Bend/Lighted", Bend, Lighted};
    if (rdrPass == RdrPassUnlit2SidedZSort)
        return {"/FastBend/UnlitAlphaBlend", FastBend, UnlitAlphaBlend};
    return {"/FastBend/Unlit", FastBend, Unlit};
}

} // namespace

CVertexProgramVeget::CVertexProgramVeget(uint32 rdrPass, bool fogEnabled)
{
    const CVariant variant = variantOf(rdrPass);
    const CCountedPtr<CSource> source = new CSource;
    source->Profile = wyxvp;
    source->DisplayName = std::string("wyxvp/Veget") + variant.Name + (fogEnabled ? "/Fog" : "");
    source->setSourceText(std::string(Start) + variant.Bending + Place + variant.Coloring + Project +
                          (fogEnabled ? FogCoordinate : "") + "\nEND\n");

    source->ParamIndices = {{"modelViewProjection", 0}, {"fog", 6}};
    addConstantRegisters<CIndices>(*source, Constants);
    for (uint32 step = 0; step < CVegetableWind::TableSize; ++step)
        source->ParamIndices[tableEntryName(step)] = FirstTableRegister + step;
    addSource(source);
}

void CVertexProgramVeget::buildInfo()
{
    for (const CProgramConstant<CIndices> &constant : Constants)
        kvassertAs(findConstant(*this, constant, m_Idx), constant.Check);
    for (uint32 step = 0; step < CVegetableWind::TableSize; ++step)
    {
        m_Idx.LUT[step] = getUniformIndex(tableEntryName(step));
        kvassertAs(m_Idx.LUT[step] != IProgramDrvInfos::NoUniform, "m_Idx.LUT[i] != ~0");
    }
}

void CVertexProgramVeget::loadConstants(IDriver &driver, const CVegetableWind &wind, const CVector &lightDirection,
                                        const CVector &viewCenter, bool withFog) const
{
    if (!getSource())
        return;

    constexpr IDriver::TProgramKind kind = IDriver::VertexProgram;
    driver.setUniformMatrix(kind, getBuiltInIndex(ModelViewProjection), IDriver::ModelViewProjection,
                            IDriver::Identity);
    if (withFog)
        driver.setUniformFog(kind, getBuiltInIndex(Fog));

    driver.setProgramConstant(kind, m_Idx.DirectionalLight, lightDirection);
    driver.setProgramConstant(kind, m_Idx.ViewCenter, viewCenter);
    driver.setProgramConstant(kind, m_Idx.AngleAxis, wind.getAngleAxis(), 1);
    driver.setProgramConstant(kind, m_Idx.Wind, wind.getParameters());
    const CVegetableWind::TTable table = wind.computeTable();
    for (uint32 step = 0; step < table.size(); ++step)
        driver.setProgramConstantArray(kind, m_Idx.LUT[step], 1, table[step].data());

    constexpr float pi = std::numbers::pi_v<float>;
    driver.setProgramConstant(kind, m_Idx.ProgramConstants0, 0, 1, 0.5f, 2);
    driver.setProgramConstant(kind, m_Idx.NegInvTransDist, -1 / VegetableDistanceStep);
    driver.setProgramConstant(kind, m_Idx.CosCoeff0, -1.f / 2, 1.f / 24, -1.f / 720, 1.f / 40320);
    driver.setProgramConstant(kind, m_Idx.CosCoeff1, 1, -1.f / 2, 1.f / 24, -1.f / 720);
    driver.setProgramConstant(kind, m_Idx.CosCoeff2, 1, -1.f / 6, 1.f / 120, -1.f / 5040);
    driver.setProgramConstant(kind, m_Idx.QuatConstants, 0, 1, -1, 0);
    driver.setProgramConstant(kind, m_Idx.PiConstants, 0.5f, pi, 2 * pi, 1 / (2 * pi));
    driver.setProgramConstant(kind, m_Idx.LUTSize, static_cast<float>(CVegetableWind::TableSize));
}

} // namespace KV3D

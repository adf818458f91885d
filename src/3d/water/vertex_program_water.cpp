/*
 * Assembles the vertex program for water without waves, and looks up its constants by name. The
 * text transforms the position, scales and offsets it into two texture coordinates, and derives a
 * third from the normalised direction R0 as c[10] * (1 - R0), so 0.5 in both gives 0.25. The
 * diffuse flag adds a fourth coordinate and its two constants, and has to be the same for the
 * text, the registers and the lookup.
 */
#include "wyx/3d/water/vertex_program_water.h"

#include "wyx/misc/log/debug.h"

#include <span>
#include <string>

namespace KV3D
{

namespace
{

using CIndices = CVertexProgramWaterVPNoWave::CIndices;

using CConstant = CProgramConstant<CIndices>;

// The number in each row is the register that the program text reads as c[n], so the two must
// change together.
constexpr CConstant Constants[] = {
    {"bumpMap0Scale", 5, &CIndices::BumpMap0Scale, "m_Idx.BumpMap0Scale != ~0"},
    {"bumpMap0Offset", 6, &CIndices::BumpMap0Offset, "m_Idx.BumpMap0Offset != ~0"},
    {"bumpMap1Scale", 7, &CIndices::BumpMap1Scale, "m_Idx.BumpMap1Scale != ~0"},
    {"bumpMap1Offset", 8, &CIndices::BumpMap1Offset, "m_Idx.BumpMap1Offset != ~0"},
    {"observerHeight", 9, &CIndices::ObserverHeight, "m_Idx.ObserverHeight != ~0"},
    {"scaleReflectedRay", 10, &CIndices::ScaleReflectedRay, "m_Idx.ScaleReflectedRay != ~0"},
    {"diffuseMapVector0", 11, &CIndices::DiffuseMapVector0, "m_Idx.DiffuseMapVector0 != ~0"},
    {"diffuseMapVector1", 12, &CIndices::DiffuseMapVector1, "m_Idx.DiffuseMapVector1 != ~0"}};

/// The last two are for the diffuse map.
std::span<const CConstant> getConstants(bool diffuse)
{
    // Without the diffuse map 6 of the 8 rows remain, registers 5 to 10. This counts from the end,
    // so a new row has to go before the diffuse pair.
    return std::span(Constants).first(std::size(Constants) - (diffuse ? 0 : 2));
}

/// R0 becomes the direction to the eye.
constexpr const char *CommonText = "!!VP1.0\n"
                                   "DP4 o[HPOS].x, c[0], v[0];\n"
                                   "DP4 o[HPOS].y, c[1], v[0];\n"
                                   "DP4 o[HPOS].z, c[2], v[0];\n"
                                   "DP4 o[HPOS].w, c[3], v[0];\n"
                                   "DP4 o[FOGC].x, c[4], v[0];\n"
                                   "MUL R1, v[0], c[5];\n"
                                   "ADD o[TEX0], R1, c[6];\n"
                                   "MUL R1, v[0], c[7];\n"
                                   "ADD o[TEX1], R1, c[8];\n"
                                   "ADD R0, c[9], -v[0];\n"
                                   "DP3 R1.x, R0, R0;\n"
                                   "RSQ R1.x, R1.x;\n"
                                   "MUL R0, R0, R1.x;\n"
                                   "MAD o[TEX2], -R0, c[10], c[10];\n";

constexpr const char *DiffuseText = "DP4 o[TEX3].x, c[11], v[0];\n"
                                    "DP4 o[TEX3].y, c[12], v[0];\n";

} // namespace

CVertexProgramWaterVPNoWave::CVertexProgramWaterVPNoWave(bool diffuse) : _Diffuse(diffuse)
{
    auto *source = new CSource;
    source->DisplayName = std::string("WaterVPNoWave/wyxvp") + (diffuse ? "/diffuse" : "");
    source->Profile = wyxvp;
    // END closes the program and therefore comes after the optional diffuse part.
    source->setSourceText(std::string(CommonText) + (diffuse ? DiffuseText : "") + "END\n");
    // The matrix takes the four registers c[0] to c[3], one for each DP4 of the position, which is
    // why fog starts at 4.
    source->ParamIndices = {{"modelViewProjection", 0}, {"fog", 4}};
    addConstantRegisters(*source, getConstants(diffuse));
    addSource(source);
}

void CVertexProgramWaterVPNoWave::buildInfo()
{
    // Asking for the diffuse constants of a program built without them would fail the assertion,
    // so the list follows _Diffuse.
    for (const CConstant &constant : getConstants(_Diffuse))
        kvassertAs(findConstant(*this, constant, m_Idx), constant.Check);
}

} // namespace KV3D

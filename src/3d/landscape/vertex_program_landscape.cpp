/*
 * Assembles the vertex program that morphs, projects and fogs landscape vertices, and supplies its
 * constants. The constructor joins fixed pieces of text in an order that matters, because they
 * hand values on through R0 and R1. buildInfo then looks up the constants and keeps their indices
 * in m_Idx, which loadConstants needs. The register numbers in the text, in Constants and in
 * ParamIndices describe the same layout and must be changed together.
 */
#include "wyx/3d/landscape/vertex_program_landscape.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/tessellation/landscape_globals.h"

#include <string>

namespace KV3D
{
namespace
{

using CIndices = CVertexProgramLandscape::CIndices;

// The matrix fills c[0] to c[3], so these start at 4; c[10] is taken by the fog.
constexpr CProgramConstant<CIndices> Constants[] = {
    {"programConstants0", 4, &CIndices::ProgramConstants0, "m_Idx.ProgramConstants0 != ~0"},
    {"refineCenter", 5, &CIndices::RefineCenter, "m_Idx.RefineCenter != ~0"},
    {"tileDist", 6, &CIndices::TileDist, "m_Idx.TileDist != ~0"},
    {"pzbModelPosition", 12, &CIndices::PZBModelPosition, "m_Idx.PZBModelPosition != ~0"}};

// The inputs are v[0] the start position, v[8] and v[9] the coordinates in the two textures, v[10] the geomorph factor
// and the near limit, v[11] the way to the end position, and v[12] the transition or a third pair of coordinates.

/// The twin of CTessVertex::computeGeomorphPos. Leaves the squared distance in R0.x and the position in R1.
constexpr const char *Geomorph = "!!VP1.0\n"
                                 "ADD R0, v[0], -c[5];\n"
                                 "DP3 R0.x, R0, R0;\n"
                                 "RCP R0.y, R0.x;\n"
                                 "MUL R0.y, v[10].x, R0.y;\n"
                                 // The pull toward the tile level.
                                 "ADD R0.z, c[6].x, -R0.x;\n"
                                 "MUL R0.z, R0.z, c[6].y;\n"
                                 "MAX R0.z, R0.z, c[4].x;\n"
                                 "MIN R0.z, R0.z, c[4].y;\n"
                                 "MUL R0.z, R0.z, R0.z;\n"
                                 "MUL R0.z, R0.z, R0.z;\n"
                                 "ADD R0.w, v[10].y, -R0.y;\n"
                                 "MAD R0.w, R0.z, R0.w, R0.y;\n"
                                 "MAX R0.y, R0.y, R0.w;\n"
                                 // The blend.
                                 "ADD R0.y, R0.y, -c[4].y;\n"
                                 "MAX R0.y, R0.y, c[4].x;\n"
                                 "MIN R0.y, R0.y, c[4].y;\n"
                                 "MAD R1, v[11], R0.y, -c[12];\n"
                                 "MAD R1, R1, c[4].yyyx, v[0];\n";

// Has to come right after Geomorph, while R0.x still holds the squared distance, which it then
// overwrites. With v[12] = (100, 0.02), a squared distance of 125 gives an alpha of 25 * 0.02 =
// 0.5; the result is held between 0 and 1.
constexpr const char *FadeIn = "ADD R0.x, R0.x, -v[12].x;\n"
                               "MUL R0.x, R0.x, v[12].y;\n"
                               "MAX R0.x, R0.x, c[4].x;\n"
                               "MIN o[COL0].w, R0.x, c[4].y;\n";

// The fourth component of R1 is that of v[0], which Geomorph passes through unchanged. It must be
// 1 for the translation in the matrix to take effect.
constexpr const char *Project = "DP4 o[HPOS].x, c[0], R1;\n"
                                "DP4 o[HPOS].y, c[1], R1;\n"
                                "DP4 o[HPOS].z, c[2], R1;\n"
                                "DP4 o[HPOS].w, c[3], R1;\n";

constexpr const char *Finish = "MOV o[TEX1], v[9];\n"
                               "DP4 o[FOGC].x, c[10], R1;\n"
                               "END\n";

// Indexed by the value of TLandscapeLayer, so the order must follow the enumerators.
constexpr const char *LayerNames[] = {"/far0", "/far1", "/tile"};

} // namespace

CVertexProgramLandscape::CVertexProgramLandscape(TLandscapeLayer type, bool lightMap)
{
    const CCountedPtr<CSource> source = new CSource;
    source->Profile = wyxvp;
    source->DisplayName = std::string("Landscape/wyxvp") + LayerNames[uint32(type)] + (lightMap ? "/lightmap" : "");
    // Far1 alone writes a fading alpha. With a light map, the first texture coordinates come from
    // v[12] in place of v[8].
    source->setSourceText(std::string(Geomorph) + (type == TLandscapeLayer::Far1 ? FadeIn : "") + Project +
                          (lightMap ? "MOV o[TEX0], v[12];\n" : "MOV o[TEX0], v[8];\n") + Finish);

    source->ParamIndices = {{"modelViewProjection", 0}, {"fog", 10}};
    addConstantRegisters<CIndices>(*source, Constants);
    addSource(source);
}

bool CVertexProgramLandscape::isUsableOn(const IDriver &driver)
{
    return !driver.shouldAvoidVertexPrograms() && driver.supportVertexProgram(wyxvp);
}

void CVertexProgramLandscape::buildInfo()
{
    // findConstant gets m_Idx to fill in, so this has to run before loadConstants can address the
    // right registers.
    for (const CProgramConstant<CIndices> &constant : Constants)
        kvassertAs(findConstant(*this, constant, m_Idx), constant.Check);
}

void CVertexProgramLandscape::loadConstants(IDriver &driver) const
{
    if (!getSource())
        return;

    using TGlobals = CLandscapeGlobals;
    constexpr IDriver::TProgramKind kind = IDriver::VertexProgram;
    driver.setUniformMatrix(kind, getBuiltInIndex(ModelViewProjection), IDriver::ModelViewProjection,
                            IDriver::Identity);
    driver.setUniformFog(kind, getBuiltInIndex(Fog));
    // The program takes its 0 and 1 from here, to clamp with. The swizzle yyyx also makes (1, 1,
    // 1, 0), which keeps the offset out of the w of the position.
    driver.setProgramConstant(kind, m_Idx.ProgramConstants0, 0, 1, 0.5f, 0);
    driver.setProgramConstant(kind, m_Idx.RefineCenter, TGlobals::RefineCenter);
    // The program computes (x - squared distance) * y, clamps it to 0 to 1 and raises it to the
    // fourth power. Halfway through the range the pull is thus only 0.0625, and it reaches 1 at
    // the near end.
    driver.setProgramConstant(kind, m_Idx.TileDist, TGlobals::TileDistFarSqr, TGlobals::OOTileDistDeltaSqr);
    // Subtracted from the start position, so the matrix is applied to coordinates relative to this
    // point.
    driver.setProgramConstant(kind, m_Idx.PZBModelPosition, TGlobals::PZBModelPosition);
}

} // namespace KV3D

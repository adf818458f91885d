/*
 * Writes the lighting part of a vertex program as text, for the sun and up to three point lights.
 * One of two builders writes the instructions with symbolic constants, and placeConstants then
 * turns these into register numbers. The text expects the normal in R6 and the position in R5, and
 * writes o[COL0], plus o[COL1] with specular.
 */
#include "wyx/3d/traversal/render_trav.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>

using KVMISC::formatText;

// "CTS+k" stands for constant k of the layout in CVertexProgramLighted. R2 sums the diffuse light and R3 the specular;
// R4 points to the eye, R1 halfway between the eye and the light, and R0.w holds the shininess.

namespace KV3D
{

namespace
{

// The names run from CTS+0 to CTS+14. The highest one in use is the position of the third point
// light in the specular layout, 12 + 2.
constexpr uint32 NumConstants = 15;

// RSQ gives one over the square root, so R6 is multiplied by the inverse of its length. R6.w is
// overwritten on the way.
constexpr const char *NormalizeNormal = "\tDP3 R6.w, R6, R6;\n"
                                        "\tRSQ R6.w, R6.w;\n"
                                        "\tMUL R6, R6, R6.w;\n";

std::string buildDiffuseFragment(uint32 numPointLights)
{
    std::string text = "\tMOV R2, c[CTS+0];\n"
                       "\tDP3 R0.x, R6, c[CTS+5];\n"
                       "\tLIT R0.y, R0.xxxx;\n"
                       "\tMAD R2, R0.y, c[CTS+1], R2;\n";
    // Point light 2 reads its position from constant 8 and its colour from constant 4. LIT turns a
    // negative cosine into 0, so a surface facing away gets nothing.
    for (uint32 light = 0; light < numPointLights; ++light)
        text += formatText("\tADD R0, c[CTS+%u], -R5;\n"
                           "\tDP3 R0.w, R0, R0;\n"
                           "\tRSQ R0.w, R0.w;\n"
                           "\tMUL R0, R0, R0.w;\n"
                           "\tDP3 R0.x, R6, R0;\n"
                           "\tLIT R0.y, %s;\n"
                           "\tMAD R2, R0.y, c[CTS+%u], R2;\n",
                           6 + light, light == 0 ? "R0.xxxx" : "R0", 2 + light);
    // changeVPLightSetupMaterial loads this constant with 0, 0, 1 and the alpha. The colour
    // becomes R2 * 1 + 0 and the alpha R2.w * 0 + alpha, so the summed light never reaches the
    // alpha.
    return text + "\tMAD o[COL0], R2, c[CTS+9].zzzx, c[CTS+9].xxxw;\n";
}

std::string buildSpecularFragment(uint32 numPointLights)
{
    std::string text = "\tMOV R2, c[CTS+0];\n"
                       "\tMOV R0.w, c[CTS+5].w;\n"
                       "\tADD R4, c[CTS+11], -R5;\n"
                       "\tDP3 R1.w, R4, R4;\n"
                       "\tRSQ R1.w, R1.w;\n"
                       "\tMUL R4, R4, R1.w;\n"
                       "\tADD R1.xyz, c[CTS+9], R4;\n"
                       "\tDP3 R1.w, R1, R1;\n"
                       "\tRSQ R1.w, R1.w;\n"
                       "\tMUL R1.xyz, R1, R1.w;\n"
                       "\tDP3 R0.x, R6, c[CTS+9];\n"
                       "\tDP3 R0.yz, R6, R1;\n"
                       "\tLIT R0.yz, R0;\n"
                       "\tMAD R2, R0.y, c[CTS+1], R2;\n"
                       "\tMUL R3, R0.z, c[CTS+5];\n";
    // R0.w must keep the shininess for each LIT, so writes to R0 leave out w and lengths are
    // worked out in R1.w.
    for (uint32 light = 0; light < numPointLights; ++light)
    {
        text += formatText("\tADD R0.xyz, c[CTS+%u], -R5;\n"
                           "\tDP3 R1.w, R0, R0;\n"
                           "\tRSQ R1.w, R1.w;\n"
                           "\tMUL R0.xyz, R0, R1.w;\n"
                           "\tADD R1.xyz, R0, R4;\n"
                           "\tDP3 R1.w, R1, R1;\n"
                           "\tRSQ R1.w, R1.w;\n"
                           "\tMUL R1.xyz, R1, R1.w;\n"
                           "\tDP3 R0.x, R6, R0;\n"
                           "\tDP3 R0.yz, R6, R1;\n"
                           "\tLIT R0.yz, R0;\n"
                           "\tMAD R2, R0.y, c[CTS+%u], R2;\n",
                           12 + light, 2 + light);
        // The last slot is added while writing the output; its constant is zero when it is unused.
        if (light + 2 < MaxVPLight)
            text += formatText("\tMAD R3, R0.z, c[CTS+%u], R3;\n", 6 + light);
    }
    // R0.z still holds the result of the last LIT. With three point lights, the loop adds the
    // first two with constants 6 and 7 and this line adds the third with 8.
    return text + "\tMAD o[COL1], R0.z, c[CTS+8], R3;\n"
                  "\tMAD o[COL0], R2, c[CTS+10].zzzx, c[CTS+10].xxxw;\n";
}

void placeConstants(std::string &text, uint32 constantStart)
{
    // Downwards, or "CTS+1" would match the start of "CTS+14".
    for (uint32 constant = NumConstants; constant-- > 0;)
    {
        // With a constantStart of 20, "CTS+14" becomes "34", and the brackets around it stay.
        const std::string name = formatText("CTS+%d", static_cast<int>(constant));
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at))
            text.replace(at, name.size(), std::to_string(constantStart + constant));
    }
}

} // namespace

std::string CRenderTrav::getLightVPFragmentWyxVP(uint32 numActivePointLights, uint32 constantStart,
                                                 bool supportSpecular, bool normalize)
{
    static_assert(MaxVPLight == 4, "the layout of the constants depends on it");
    kvassertAs(numActivePointLights < MaxVPLight, "numActivePointLights<=MaxVPLight-1");
    // Should the assertion let a larger count through, the text is built for three point lights,
    // the most the constants have room for.
    const uint32 count = std::min(numActivePointLights, MaxVPLight - 1);

    std::string text = normalize ? NormalizeNormal : "";
    text += supportSpecular ? buildSpecularFragment(count) : buildDiffuseFragment(count);
    placeConstants(text, constantStart);
    kvassertAs(text.find("CTS+") == std::string::npos, "ret.find(\"CTS+\")==string::npos");
    return text;
}

} // namespace KV3D

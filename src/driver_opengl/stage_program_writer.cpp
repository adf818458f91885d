/*
 * Builds the text of an ARB fragment program from a description of the texture stages.
 * writeStageProgram writes the declarations and then walks the stages in order, with one
 * CStageWriter for each textured stage appending to the same string. The stages hand on their
 * results through two registers of the program: `colour`, the result so far, and `offset`, the
 * decoded (du, dv) for the next lookup.
 */
#include "stage_program_writer.h"

#include <string_view>

namespace KV3D
{
namespace
{

using TOperator = CMaterial::TTexOperator;

class CStageWriter
{
public:
    CStageWriter(const CProgramStage &stage, uint32 index, std::string &text)
        : _Stage(stage), _Index(std::to_string(index)), _Text(text)
    {
    }

    void writeLookup()
    {
        // TXP divides the flat coordinates by q. A cube map is looked up by direction, where
        // length does not matter, so TEX will do.
        const std::string_view target = _Stage.Cube ? "CUBE" : "2D";
        if (!_Stage.OffsetByPrevious)
        {
            line(std::string(_Stage.Cube ? "TEX" : "TXP") + " texel" + _Index + ", fragment.texcoord[" + _Index +
                 "], texture[" + _Index + "], " + std::string(target));
            return;
        }
        // The lookup divides by q first, so that the offset is in the texture's own units.
        const std::string matrix = "program.env[" + _Index + "]";
        line("RCP coords.w, fragment.texcoord[" + _Index + "].w");
        line("MUL coords, fragment.texcoord[" + _Index + "], coords.w");
        // With matrix (0.1, 0, 0, 0.1), offset (0.5, -1) and coordinates (0.3, 0.4), the lookup
        // lands at (0.35, 0.3). `offset` must already have been written by an earlier textured
        // stage with FeedsNext.
        line("MAD coords.x, offset.x, " + matrix + ".x, coords.x");
        line("MAD coords.x, offset.y, " + matrix + ".y, coords.x");
        line("MAD coords.y, offset.x, " + matrix + ".z, coords.y");
        line("MAD coords.y, offset.y, " + matrix + ".w, coords.y");
        line("TEX texel" + _Index + ", coords, texture[" + _Index + "], " + std::string(target));
    }

    // Byte 255 decodes to 1, byte 128 to 0 and byte 0 to -128/127.
    void writeOffsetForNext() { line("MAD offset, texel" + _Index + ", decode.x, decode.y"); }

    void writeCombiner()
    {
        writeHalf(CTexEnv::OpRGB, {CTexEnv::SrcArg0RGB, CTexEnv::SrcArg1RGB}, {CTexEnv::OpArg0RGB, CTexEnv::OpArg1RGB},
                  0, "xyz");
        writeHalf(CTexEnv::OpAlpha, {CTexEnv::SrcArg0Alpha, CTexEnv::SrcArg1Alpha},
                  {CTexEnv::OpArg0Alpha, CTexEnv::OpArg1Alpha}, CMaterial::SrcAlpha, "w");
        // Both halves are written to `next` first, so `colour` still holds the previous stage's
        // result while their arguments are read.
        line("MOV colour, next");
    }

private:
    std::string sourceName(uint32 source) const
    {
        switch (CMaterial::TTexSource(source))
        {
            using enum CMaterial::TTexSource;
        case Texture:
            return "texel" + _Index;
        case Previous:
            return "colour";
        case Diffuse:
            return "fragment.color";
        default:
            // Stage 2 reads its constant from parameter 4 + 2 = 6. The offset matrices lie below
            // at the stage's own index, so more than four stages would make the two ranges
            // overlap.
            return "program.env[" + std::to_string(StageConstantParameter + std::stoi(_Index)) + "]";
        }
    }

    void writeArgument(uint32 argument, uint32 source, uint32 operand)
    {
        const std::string name = "argument" + std::to_string(argument);
        // Operands from SrcAlpha up read alpha in all lanes. writeCombiner passes SrcAlpha as the
        // mask of the alpha half, and or-ing it in cannot give less than SrcAlpha, so that half
        // reads alpha even for a colour operand.
        const std::string value = sourceName(source) + (operand >= CMaterial::SrcAlpha ? ".wwww" : "");
        if (operand == CMaterial::InvSrcColor || operand == CMaterial::InvSrcAlpha)
            line("SUB " + name + ", one, " + value);
        else
            line("MOV " + name + ", " + value);
    }

    void writeHalf(CTexEnv::TField op, std::array<CTexEnv::TField, 2> sources, std::array<CTexEnv::TField, 2> operands,
                   uint32 operandMask, std::string_view mask)
    {
        for (uint32 argument = 0; argument < 2; ++argument)
            writeArgument(argument, _Stage.Environment.get(sources[argument]),
                          _Stage.Environment.get(operands[argument]) | operandMask);
        const std::string target = "next." + std::string(mask);
        // The mixes weigh argument0 by w and argument1 by 1 - w: with w = 0.25, arguments of 1 and
        // 0 give 0.25. Sums and products are clamped to 0 to 1, and an unlisted operator
        // multiplies.
        switch (TOperator(_Stage.Environment.get(op)))
        {
            using enum TOperator;
        case Replace:
            return line("MOV " + target + ", argument0");
        case Add:
            return line("ADD_SAT " + target + ", argument0, argument1");
        case MixByTextureAlpha:
            return line("LRP " + target + ", texel" + _Index + ".w, argument0, argument1");
        case MixByDiffuseAlpha:
            return line("LRP " + target + ", fragment.color.w, argument0, argument1");
        case MixByConstant:
            return line("LRP " + target + ", " + sourceName(uint32(CMaterial::TTexSource::Constant)) +
                        ".w, argument0, argument1");
        default:
            return line("MUL_SAT " + target + ", argument0, argument1");
        }
    }

    void line(const std::string &instruction) { _Text += instruction + ";\n"; }

    const CProgramStage &_Stage;
    const std::string _Index;
    std::string &_Text;
};

} // namespace

std::string writeStageProgram(const std::array<CProgramStage, IDRV_MAT_MAXTEXTURES> &stages, bool fog)
{
    // The header must open the text, and an OPTION must stand before the declarations and
    // instructions.
    std::string text = "!!ARBfp1.0\n";
    if (fog)
        text += "OPTION ARB_fog_linear;\n";
    // A byte b read as b / 255 gives (b - 128) / 127.
    text += "PARAM decode = {2.00787401574803, -1.00787401574803, 0, 0};\n"
            "PARAM one = {1, 1, 1, 1};\n"
            "TEMP colour, next, coords, offset, argument0, argument1;\n";
    for (uint32 index = 0; index < stages.size(); ++index)
        text += "TEMP texel" + std::to_string(index) + ";\n";
    // With no textured stage this is also the result, the plain primary colour.
    text += "MOV colour, fragment.color;\n";

    for (uint32 index = 0; index < stages.size(); ++index)
    {
        const CProgramStage &stage = stages[index];
        // A skipped stage leaves `colour` and `offset` as they were, so the next textured one
        // carries on from the last that ran.
        if (!stage.Textured)
            continue;
        CStageWriter writer(stage, index, text);
        writer.writeLookup();
        if (stage.FeedsNext)
            writer.writeOffsetForNext();
        else
            writer.writeCombiner();
    }
    return text + "MOV result.color, colour;\nEND\n";
}

} // namespace KV3D

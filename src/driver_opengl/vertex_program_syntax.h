#pragma once

#include "wyx/misc/types.h"

#include <array>
#include <string_view>
#include <vector>

/// A program of the engine's vertex-program language, read and checked, for the translator to write out again.
namespace KV3D::VertexProgramSyntax
{

inline constexpr uint32 NumConstants = 96;
inline constexpr uint32 NumTemporaries = 12;

inline constexpr std::string_view ComponentNames = "xyzw";
inline constexpr uint8 X = 1, Y = 2, Z = 4, W = 8, AllComponents = X | Y | Z | W;

enum class TFile
{
    Attribute,
    Constant,
    Temporary,
    Output,
    Address
};

enum class TShape
{
    /// Reads four-component sources.
    Vector,
    /// Reads one component and writes it to every component of the mask.
    Scalar,
    /// ARL: a scalar source into A0.x.
    Address
};

/// The lanes of an operand that an instruction reads, before the swizzle; `Written` means those of its write mask.
inline constexpr uint8 Written = 0;

struct COpcode
{
    std::string_view Name;
    uint32 NumOperands;
    TShape Shape;
    std::array<uint8, 3> Lanes;
};

inline constexpr COpcode Opcodes[] = {
    {"MOV", 1, TShape::Vector, {Written}},
    {"LIT", 1, TShape::Vector, {X | Y | W}},
    {"ADD", 2, TShape::Vector, {Written, Written}},
    {"MUL", 2, TShape::Vector, {Written, Written}},
    {"MIN", 2, TShape::Vector, {Written, Written}},
    {"MAX", 2, TShape::Vector, {Written, Written}},
    {"SLT", 2, TShape::Vector, {Written, Written}},
    {"SGE", 2, TShape::Vector, {Written, Written}},
    {"DP3", 2, TShape::Vector, {X | Y | Z, X | Y | Z}},
    {"DP4", 2, TShape::Vector, {AllComponents, AllComponents}},
    {"DST", 2, TShape::Vector, {Y | Z, Y | W}},
    {"MAD", 3, TShape::Vector, {Written, Written, Written}},
    // RSQ and LOG read the absolute value and ARL floors in the GL's language too, so they are written as they stand.
    {"RCP", 1, TShape::Scalar, {X}},
    {"RSQ", 1, TShape::Scalar, {X}},
    {"EXP", 1, TShape::Scalar, {X}},
    {"LOG", 1, TShape::Scalar, {X}},
    {"ARL", 1, TShape::Address, {X}},
};

struct COutput
{
    std::string_view Name;
    std::string_view Arb;
};

inline constexpr uint32 PositionOutput = 0;
inline constexpr COutput Outputs[] = {
    {"HPOS", "result.position"},           {"COL0", "result.color.primary"},        {"COL1", "result.color.secondary"},
    {"BFC0", "result.color.back.primary"}, {"BFC1", "result.color.back.secondary"}, {"FOGC", "result.fogcoord"},
    {"PSIZ", "result.pointsize"},          {"TEX0", "result.texcoord[0]"},          {"TEX1", "result.texcoord[1]"},
    {"TEX2", "result.texcoord[2]"},        {"TEX3", "result.texcoord[3]"},          {"TEX4", "result.texcoord[4]"},
    {"TEX5", "result.texcoord[5]"},        {"TEX6", "result.texcoord[6]"},          {"TEX7", "result.texcoord[7]"}};

struct CDestination
{
    TFile File = TFile::Temporary;
    uint32 Index = 0;
    uint8 Mask = AllComponents;
};

struct COperand
{
    TFile File = TFile::Temporary;
    /// The register, or for a relative constant the offset from A0.x.
    sint32 Index = 0;
    bool Relative = false;
    bool Negate = false;
    /// One component, replicated, or four.
    bool Scalar = false;
    std::array<uint8, 4> Swizzle{0, 1, 2, 3};
};

struct CInstruction
{
    /// Of the text, where the instruction starts.
    uint32 Line = 1;
    const COpcode *Opcode = nullptr;
    CDestination Destination;
    std::array<COperand, 3> Operands;
};

struct CProgram
{
    std::vector<CInstruction> Instructions;
    uint32 EndLine = 1;
};

/// Throws EVertexProgramText, naming `programName` and the line, at the first fault of the text.
CProgram readVertexProgram(std::string_view text, std::string_view programName);

} // namespace KV3D::VertexProgramSyntax

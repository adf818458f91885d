#include "vertex_program_translator.h"

#include "vertex_program_syntax.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <span>
#include <string>

namespace KV3D
{

namespace
{

using namespace VertexProgramSyntax;

/// The components of a temporary that an operand reads.
uint8 componentsRead(const CInstruction &instruction, uint32 operandIndex)
{
    const COperand &operand = instruction.Operands[operandIndex];
    const uint8 wanted = instruction.Opcode->Lanes[operandIndex];
    const uint8 lanes = wanted == Written ? instruction.Destination.Mask : wanted;
    uint8 components = 0;
    for (uint32 lane = 0; lane < 4; ++lane)
    {
        if (lanes & (1 << lane))
            components |= uint8(1 << operand.Swizzle[lane]);
    }
    return components;
}

struct CRegisterUse
{
    std::array<bool, NumTemporaries> Used{};
    /// Read, in some component, before the program wrote it there.
    std::array<bool, NumTemporaries> ReadFirst{};
    /// The components of each output that the program writes.
    std::array<uint8, std::size(Outputs)> OutputMasks{};
    bool Constants = false;
    bool Address = false;
    /// A relative address is read, and checked against the constants through a copy of A0.x.
    bool Relative = false;
    /// That copy is read before an ARL writes it.
    bool RelativeFirst = false;
    /// An instruction needs the scratch registers of its longer form.
    bool Scratch = false;
};

bool isLit(const CInstruction &instruction)
{
    return instruction.Opcode->Name == "LIT";
}

bool isLog(const CInstruction &instruction)
{
    return instruction.Opcode->Name == "LOG";
}

bool isArl(const CInstruction &instruction)
{
    return instruction.Opcode->Shape == TShape::Address;
}

/// The relative constant that an instruction reads, if any: the language lets it read one constant only.
const COperand *findRelativeOperand(const CInstruction &instruction)
{
    const auto operands = std::span(instruction.Operands).first(instruction.Opcode->NumOperands);
    const auto relative = std::ranges::find(operands, true, &COperand::Relative);
    return relative != operands.end() ? &*relative : nullptr;
}

/// LIT's power of zero and LOG's mantissa of zero and infinity come out of the GL other than ours, so those
/// instructions are written at length where the component is kept.
bool needsLongForm(const CInstruction &instruction)
{
    const uint8 mask = instruction.Destination.Mask;
    return (isLit(instruction) && (mask & Z)) || (isLog(instruction) && (mask & Y));
}

CRegisterUse findRegisterUse(const CProgram &program)
{
    CRegisterUse use;
    std::array<uint8, NumTemporaries> written{};
    bool arlSeen = false;
    for (const CInstruction &instruction : program.Instructions)
    {
        for (uint32 index = 0; index < instruction.Opcode->NumOperands; ++index)
        {
            const COperand &operand = instruction.Operands[index];
            use.Constants |= operand.File == TFile::Constant;
            use.Address |= operand.Relative;
            use.RelativeFirst |= operand.Relative && !use.Relative && !arlSeen;
            use.Relative |= operand.Relative;
            if (operand.File != TFile::Temporary)
                continue;
            use.Used[operand.Index] = true;
            if (componentsRead(instruction, index) & ~written[operand.Index])
                use.ReadFirst[operand.Index] = true;
        }
        const CDestination &destination = instruction.Destination;
        use.Scratch |= needsLongForm(instruction);
        use.Address |= destination.File == TFile::Address;
        arlSeen |= destination.File == TFile::Address;
        if (destination.File == TFile::Temporary)
        {
            use.Used[destination.Index] = true;
            written[destination.Index] |= destination.Mask;
        }
        if (destination.File == TFile::Output)
            use.OutputMasks[destination.Index] |= destination.Mask;
    }
    return use;
}

std::string maskText(uint8 mask)
{
    if (mask == AllComponents)
        return {};
    std::string text = ".";
    for (uint32 component = 0; component < 4; ++component)
    {
        if (mask & (1 << component))
            text += ComponentNames[component];
    }
    return text;
}

std::string destinationText(const CDestination &destination)
{
    switch (destination.File)
    {
    case TFile::Temporary:
        return "R" + std::to_string(destination.Index) + maskText(destination.Mask);
    case TFile::Output:
        return std::string(Outputs[destination.Index].Arb) + maskText(destination.Mask);
    default:
        return "A0.x";
    }
}

std::string operandText(const COperand &operand)
{
    std::string text = operand.Negate ? "-" : "";
    switch (operand.File)
    {
    case TFile::Temporary:
        text += "R" + std::to_string(operand.Index);
        break;
    case TFile::Attribute:
        text += "vertex.attrib[" + std::to_string(operand.Index) + "]";
        break;
    default:
        // A relative constant has been fetched, checked, into Relative before the instruction.
        text += operand.Relative ? "Relative" : "c[" + std::to_string(operand.Index) + "]";
        break;
    }
    if (operand.Scalar)
        text += std::string(".") + ComponentNames[operand.Swizzle[0]];
    else if (operand.Swizzle != std::array<uint8, 4>{0, 1, 2, 3})
    {
        text += '.';
        for (const uint8 component : operand.Swizzle)
            text += ComponentNames[component];
    }
    return text;
}

std::string writeDeclarations(const CRegisterUse &use)
{
    std::string text;
    // One array over all the constants, so that relative addresses reach them as ours do.
    if (use.Constants)
        text += KVMISC::toString("PARAM c[%u] = { program.env[0..%u] };\n", NumConstants, NumConstants - 1);
    std::string temporaries;
    for (uint32 index = 0; index < NumTemporaries; ++index)
    {
        if (use.Used[index])
            temporaries += (temporaries.empty() ? "TEMP R" : ", R") + std::to_string(index);
    }
    if (!temporaries.empty())
        text += temporaries + ";\n";
    if (use.Scratch)
        text += "TEMP Scratch, Flags;\n";
    if (use.Relative)
        text += "TEMP Relative, AddressValue;\n";
    if (use.Address)
        text += "ADDRESS A0;\n";
    if (use.RelativeFirst)
        text += "MOV AddressValue, {0, 0, 0, 0};\n";
    // Ours start at zero, ARB's at nothing in particular.
    for (uint32 index = 0; index < NumTemporaries; ++index)
    {
        if (use.ReadFirst[index])
            text += "MOV R" + std::to_string(index) + ", {0, 0, 0, 0};\n";
    }
    // A position, a colour or a set of coordinates written in part keeps (0, 0, 0, 1) in its other components, as ours
    // do: the GL divides positions and coordinates by the fourth.
    for (uint32 index = 0; index < std::size(Outputs); ++index)
    {
        const bool fourComponents = Outputs[index].Name != "FOGC" && Outputs[index].Name != "PSIZ";
        if (fourComponents && use.OutputMasks[index] != 0 && use.OutputMasks[index] != AllComponents)
            text += std::string("MOV ") + std::string(Outputs[index].Arb) + ", {0, 0, 0, 1};\n";
    }
    return text;
}

/// Ours raise 0 to the power 0 to 1 and to a negative power to infinity, where the GL's LIT gives 0 for any power of
/// 0. Flags.z and Flags.w mark those two cases, which then add infinity or 1 to a power of 0.
std::string writeLit(const CInstruction &instruction)
{
    return "MOV Flags, " + operandText(instruction.Operands[0]) + ";\n" +
           "LIT Scratch, Flags;\n"
           "SLT Flags.x, {0, 0, 0, 0}, Flags;\n"
           "SGE Flags.y, {0, 0, 0, 0}, Flags;\n"
           "MUL Flags.x, Flags.x, Flags.y;\n"
           "SLT Flags.z, Flags.wwww, {0, 0, 0, 0};\n"
           "SGE Flags.y, Flags.wwww, {0, 0, 0, 0};\n"
           "SGE Flags.w, -Flags, {0, 0, 0, 0};\n"
           "MUL Flags.w, Flags.w, Flags.y;\n"
           "MUL Flags.zw, Flags.xxxx, Flags;\n"
           "ADD Flags.z, {1, 1, 1, 1}, -Flags;\n"
           "RCP Flags.z, Flags.z;\n"
           "ADD Flags.z, Flags.z, {-1, -1, -1, -1};\n"
           "ADD Flags.z, Flags.z, Flags.w;\n"
           "ADD Scratch.z, Scratch, Flags;\n"
           "MOV " +
           destinationText(instruction.Destination) + ", Scratch;\n";
}

/// Ours give a mantissa of 1 for 0 and for infinity, the GL's a quotient of 0 by 0 or of infinity by infinity: the
/// mantissa is taken of 1 in their place. Flags.y marks 0, Flags.z infinity, which MIN first brings to the largest
/// float so that it can be cancelled.
std::string writeLog(const CInstruction &instruction)
{
    // The largest float, written out so that no locale reaches the text.
    constexpr std::string_view Largest = "{3.40282347e+38, 3.40282347e+38, 3.40282347e+38, 3.40282347e+38}";
    const std::string source = operandText(instruction.Operands[0]);
    const CDestination &destination = instruction.Destination;
    std::string text = "ABS Flags.x, " + source + ";\n";
    text += "SGE Flags.y, -Flags.xxxx, {0, 0, 0, 0};\n";
    text += "SLT Flags.z, " + std::string(Largest) + ", Flags.xxxx;\n";
    text += "MIN Flags.x, Flags.x, " + std::string(Largest) + ";\n";
    text += "MAD Flags.x, -Flags.x, Flags.z, Flags.x;\n"
            "ADD Flags.y, Flags.y, Flags.z;\n"
            "ADD Flags.x, Flags.x, Flags.y;\n"
            "LOG Scratch, Flags.x;\n";
    text += "LOG " + destinationText(destination) + ", " + source + ";\n";
    return text + "MOV " + destinationText({destination.File, destination.Index, Y}) + ", Scratch;\n";
}

/// Ours read (0, 0, 0, 0) where A0.x plus the offset falls outside c[0] to c[95]; the GL reads anything there, such as
/// the translation's own literals. The constant is read into Relative and multiplied by 1 inside, 0 outside.
std::string writeRelativeFetch(const COperand &operand)
{
    const sint32 offset = operand.Index;
    const std::string address =
        offset == 0 ? "c[A0.x]" : KVMISC::toString("c[A0.x %c %d]", offset < 0 ? '-' : '+', std::abs(offset));
    const sint32 first = -offset;
    const sint32 end = sint32(NumConstants) - offset;
    return KVMISC::toString("SGE Relative.x, AddressValue.x, {%d, %d, %d, %d};\n"
                            "SLT Relative.y, AddressValue.x, {%d, %d, %d, %d};\n"
                            "MUL Relative.x, Relative.x, Relative.y;\n"
                            "MUL Relative, %s, Relative.x;\n",
                            first, first, first, first, end, end, end, end, address.c_str());
}

std::string writeInstruction(const CInstruction &instruction, const CRegisterUse &use)
{
    const COperand *relative = findRelativeOperand(instruction);
    std::string text = relative ? writeRelativeFetch(*relative) : std::string();
    if (needsLongForm(instruction))
        return text + (isLit(instruction) ? writeLit(instruction) : writeLog(instruction));
    text += std::string(instruction.Opcode->Name) + " " + destinationText(instruction.Destination);
    for (uint32 index = 0; index < instruction.Opcode->NumOperands; ++index)
        text += ", " + operandText(instruction.Operands[index]);
    text += ";\n";
    // The floor that ARL takes, kept where relative addresses can compare it with the constants.
    if (isArl(instruction) && use.Relative)
        text += "FLR AddressValue.x, " + operandText(instruction.Operands[0]) + ";\n";
    return text;
}

std::string writeArbProgram(const CProgram &program)
{
    const CRegisterUse use = findRegisterUse(program);
    std::string text = "!!ARBvp1.0\n" + writeDeclarations(use);
    for (const CInstruction &instruction : program.Instructions)
        text += writeInstruction(instruction, use);
    return text + "END\n";
}

} // namespace

std::string translateVertexProgram(std::string_view text, std::string_view programName)
{
    return writeArbProgram(readVertexProgram(text, programName));
}

bool writesSecondaryColor(std::string_view text)
{
    const CProgram program = readVertexProgram(text, {});
    return std::ranges::any_of(program.Instructions,
                               [](const CInstruction &instruction)
                               {
                                   const CDestination &destination = instruction.Destination;
                                   return destination.File == TFile::Output &&
                                          Outputs[destination.Index].Name == "COL1";
                               });
}

uint32 findSourceLine(std::string_view text, uint32 translatedLine)
{
    const CProgram program = readVertexProgram(text, {});
    const CRegisterUse use = findRegisterUse(program);
    const std::string declarations = writeDeclarations(use);
    const auto added = uint32(1 + std::ranges::count(declarations, '\n'));
    if (translatedLine <= added)
        return 1;
    uint32 line = added;
    for (const CInstruction &instruction : program.Instructions)
    {
        line += uint32(std::ranges::count(writeInstruction(instruction, use), '\n'));
        if (translatedLine <= line)
            return instruction.Line;
    }
    return program.EndLine;
}

} // namespace KV3D

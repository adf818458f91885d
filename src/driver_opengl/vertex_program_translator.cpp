#include "vertex_program_translator.h"

#include "vertex_program_syntax.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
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
};

CRegisterUse findRegisterUse(const CProgram &program)
{
    CRegisterUse use;
    std::array<uint8, NumTemporaries> written{};
    for (const CInstruction &instruction : program.Instructions)
    {
        for (uint32 index = 0; index < instruction.Opcode->NumOperands; ++index)
        {
            const COperand &operand = instruction.Operands[index];
            use.Constants |= operand.File == TFile::Constant;
            use.Address |= operand.Relative;
            if (operand.File != TFile::Temporary)
                continue;
            use.Used[operand.Index] = true;
            if (componentsRead(instruction, index) & ~written[operand.Index])
                use.ReadFirst[operand.Index] = true;
        }
        const CDestination &destination = instruction.Destination;
        use.Address |= destination.File == TFile::Address;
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
        if (!operand.Relative)
            text += "c[" + std::to_string(operand.Index) + "]";
        else if (operand.Index == 0)
            text += "c[A0.x]";
        else
            text += KVMISC::toString("c[A0.x %c %d]", operand.Index < 0 ? '-' : '+', std::abs(operand.Index));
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
    if (use.Address)
        text += "ADDRESS A0;\n";
    // Ours start at zero, ARB's at nothing in particular.
    for (uint32 index = 0; index < NumTemporaries; ++index)
    {
        if (use.ReadFirst[index])
            text += "MOV R" + std::to_string(index) + ", {0, 0, 0, 0};\n";
    }
    // A colour or a set of coordinates written in part keeps (0, 0, 0, 1) in its other components, as ours do: the GL
    // divides coordinates by the fourth.
    for (uint32 index = 0; index < std::size(Outputs); ++index)
    {
        const bool fourComponents =
            index != PositionOutput && Outputs[index].Name != "FOGC" && Outputs[index].Name != "PSIZ";
        if (fourComponents && use.OutputMasks[index] != 0 && use.OutputMasks[index] != AllComponents)
            text += std::string("MOV ") + std::string(Outputs[index].Arb) + ", {0, 0, 0, 1};\n";
    }
    return text;
}

std::string writeInstruction(const CInstruction &instruction)
{
    std::string text = std::string(instruction.Opcode->Name) + " " + destinationText(instruction.Destination);
    for (uint32 index = 0; index < instruction.Opcode->NumOperands; ++index)
        text += ", " + operandText(instruction.Operands[index]);
    return text + ";\n";
}

std::string writeArbProgram(const CProgram &program)
{
    std::string text = "!!ARBvp1.0\n" + writeDeclarations(findRegisterUse(program));
    for (const CInstruction &instruction : program.Instructions)
        text += writeInstruction(instruction);
    return text + "END\n";
}

} // namespace

std::string translateVertexProgram(std::string_view text, std::string_view programName)
{
    return writeArbProgram(readVertexProgram(text, programName));
}

uint32 findSourceLine(std::string_view text, uint32 translatedLine)
{
    const CProgram program = readVertexProgram(text, {});
    const std::string declarations = writeDeclarations(findRegisterUse(program));
    const auto added = uint32(1 + std::ranges::count(declarations, '\n'));
    if (translatedLine <= added)
        return 1;
    const uint32 instruction = translatedLine - added - 1;
    return instruction < program.Instructions.size() ? program.Instructions[instruction].Line : program.EndLine;
}

} // namespace KV3D

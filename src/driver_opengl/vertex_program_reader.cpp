/*
 * Parses the text of a vertex program into a list of instructions, and throws EVertexProgramText
 * with the program's name and the line at the first fault. The constructor checks the header and
 * cuts the whole text into tokens; readProgram then walks them once, front to back, with a method
 * for each part of an instruction. The methods share the position _Next, so each must consume
 * exactly its own tokens. Rules on single registers are checked as they are read, those on a whole
 * instruction after its last operand, and the one on the whole program at END.
 */
#include "vertex_program_syntax.h"
#include "vertex_program_translator.h"

#include "wyx/misc/text/ascii.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <span>
#include <string>

namespace KV3D::VertexProgramSyntax
{

namespace
{

using KVMISC::isAsciiDigit;
using KVMISC::isAsciiSpace;
using KVMISC::isKeywordChar;

constexpr std::string_view Header = "!!VP1.0";
constexpr size_t MaxInstructions = 128;
constexpr uint32 NumAttributes = 16;
constexpr sint32 MinRelativeOffset = -64;
constexpr sint32 MaxRelativeOffset = 63;

struct CNamedRegister
{
    std::string_view Name;
    uint32 Index;
};

// The names skip 6 and 7, which can still be read by number, as v[6].
constexpr CNamedRegister AttributeNames[] = {{"OPOS", 0},  {"WGHT", 1},  {"NRML", 2},  {"COL0", 3},  {"COL1", 4},
                                             {"FOGC", 5},  {"TEX0", 8},  {"TEX1", 9},  {"TEX2", 10}, {"TEX3", 11},
                                             {"TEX4", 12}, {"TEX5", 13}, {"TEX6", 14}, {"TEX7", 15}};

struct CToken
{
    // A view into the program's text, which must therefore outlive the reader. Empty text marks
    // the end.
    std::string_view Text;
    uint32 Line;
};

/// Reads a program text of the language into instructions, checking each as it goes.
class CProgramReader
{
public:
    CProgramReader(std::string_view text, std::string_view programName) : _ProgramName(programName)
    {
        // The check comes first because substr throws its own exception for a text shorter than
        // the header.
        readHeader(text);
        splitTokens(text.substr(Header.size()));
    }

    CProgram readProgram()
    {
        CProgram program;
        for (;;)
        {
            const CToken &word = next();
            // Just the closing token is empty, so this means that the text ran out before END.
            if (word.Text.empty())
                fail(word.Line, "the program does not end with \"END\"");
            if (word.Text == "END")
            {
                // Parsing stops here. Words after END are not read as instructions, though
                // splitTokens has already refused bad characters among them.
                program.EndLine = word.Line;
                checkPositionWritten(program);
                return program;
            }
            const auto opcode = std::ranges::find(Opcodes, word.Text, &COpcode::Name);
            if (opcode == std::end(Opcodes))
                fail(word.Line, "unknown instruction \"" + std::string(word.Text) + "\"");
            // Tested after END, so a program of exactly 128 instructions passes and the 129th is
            // refused.
            if (program.Instructions.size() == MaxInstructions)
                fail(word.Line, "more than " + std::to_string(MaxInstructions) + " instructions");
            program.Instructions.push_back(readInstruction(*opcode, word.Line));
            expect(";");
        }
    }

private:
    [[noreturn]] void fail(uint32 line, const std::string &message) const
    {
        throw EVertexProgramText(KVMISC::toString("Vertex program \"%.*s\", line %u: %s",
                                                  static_cast<int>(_ProgramName.size()), _ProgramName.data(), line,
                                                  message.c_str()));
    }

    void checkPositionWritten(const CProgram &program) const
    {
        // Writing any component of the position is enough, as the mask is not looked at. Index is
        // the place in the Outputs table, so PositionOutput has to match the position's entry
        // there.
        const bool written = std::ranges::any_of(program.Instructions,
                                                 [](const CInstruction &instruction) {
                                                     return instruction.Destination.File == TFile::Output &&
                                                            instruction.Destination.Index == PositionOutput;
                                                 });
        if (!written)
            fail(program.EndLine, "the program never writes o[HPOS]");
    }

    void readHeader(std::string_view text) const
    {
        const std::string_view rest = text.substr(std::min(text.size(), Header.size()));
        // The header must stand alone: white space, a comment or the end of the text may follow,
        // but not another letter or digit.
        if (!text.starts_with(Header) || (!rest.empty() && !isAsciiSpace(rest[0]) && rest[0] != '#'))
            fail(1, "the program does not start with \"" + std::string(Header) + "\"");
    }

    void splitTokens(std::string_view text)
    {
        uint32 line = 1;
        for (size_t at = 0; at < text.size();)
        {
            const char character = text[at];
            if (character == '\n')
            {
                ++line;
                ++at;
            }
            else if (isAsciiSpace(character))
                ++at;
            else if (character == '#')
                at = std::min(text.find('\n', at), text.size());
            else if (isKeywordChar(character))
            {
                // Signs, dots and brackets are tokens of their own, so "-R0.x" becomes "-", "R0",
                // "." and "x", and a number never carries its sign.
                const size_t start = at;
                while (at < text.size() && isKeywordChar(text[at]))
                    ++at;
                _Tokens.push_back({text.substr(start, at - start), line});
            }
            else if (std::string_view("[],;.+-").find(character) != std::string_view::npos)
                _Tokens.push_back({text.substr(at++, 1), line});
            else
                fail(line, character > ' ' && character < 127
                               ? KVMISC::toString("unexpected character \"%c\"", character)
                               : KVMISC::toString("unexpected byte 0x%02X", static_cast<unsigned>(uint8(character))));
        }
        // Where the text stops, for the faults found there.
        _Tokens.push_back({{}, _Tokens.empty() ? 1 : _Tokens.back().Line});
    }

    // The list does not change after the constructor, so references from here and from next stay
    // valid while later tokens are read.
    const CToken &peek() const { return _Tokens[_Next]; }

    /// The last token is empty and stays.
    const CToken &next()
    {
        const CToken &token = _Tokens[_Next];
        // At the closing token the position stays put, so reading on past the end gives the empty
        // token again and no caller needs a bounds check.
        if (_Next + 1 < _Tokens.size())
            ++_Next;
        return token;
    }

    const CToken &expect(std::string_view text)
    {
        const CToken &token = next();
        if (token.Text != text)
            fail(token.Line, "\"" + std::string(text) + "\" expected" + describeFound(token));
        return token;
    }

    static std::string describeFound(const CToken &token)
    {
        return token.Text.empty() ? " at the end of the text" : " before \"" + std::string(token.Text) + "\"";
    }

    bool skip(std::string_view text)
    {
        // Consumes the token just when it matches, which lets callers try optional parts such as a
        // sign or a swizzle.
        if (peek().Text != text)
            return false;
        next();
        return true;
    }

    /// A decimal number of at most `limit`, or a value above `limit` where it is bigger.
    uint32 readNumber(uint32 limit)
    {
        const CToken &token = next();
        if (token.Text.empty() || !std::ranges::all_of(token.Text, isAsciiDigit))
            fail(token.Line, "a number expected" + describeFound(token));
        uint32 value = 0;
        const auto [end, error] = std::from_chars(token.Text.data(), token.Text.data() + token.Text.size(), value);
        // Too many digits for 32 bits give limit + 1, so the caller's range check refuses them
        // like any other large number. With a limit of 96, "99999999999" comes back as 97.
        return error == std::errc() ? value : limit + 1;
    }

    CInstruction readInstruction(const COpcode &opcode, uint32 line)
    {
        CInstruction instruction;
        instruction.Line = line;
        instruction.Opcode = &opcode;
        instruction.Destination = readDestination(opcode);
        for (uint32 operand = 0; operand < opcode.NumOperands; ++operand)
        {
            expect(",");
            // Taken before the operand is read, since the fault can be found only afterwards, when
            // the position has moved on.
            const uint32 operandLine = peek().Line;
            instruction.Operands[operand] = readOperand();
            // A scalar source is one with a single swizzle component, so a plain R0 is refused
            // here while R0.x passes.
            if (opcode.Shape != TShape::Vector && !instruction.Operands[operand].Scalar)
                fail(operandLine, std::string(opcode.Name) + " needs a scalar source, such as R0.x");
        }
        checkOneRegisterOfEachKind(instruction, TFile::Attribute, "vertex attributes", line);
        checkOneRegisterOfEachKind(instruction, TFile::Constant, "constants", line);
        return instruction;
    }

    /// The language lets an instruction read one vertex attribute and one constant, each with any swizzles.
    void checkOneRegisterOfEachKind(const CInstruction &instruction, TFile file, const char *kind, uint32 line) const
    {
        const std::span operands(instruction.Operands.data(), instruction.Opcode->NumOperands);
        // When no operand is of this kind `first` is the end, but then the test on File below
        // fails first and it is never dereferenced.
        const auto first = std::ranges::find(operands, file, &COperand::File);
        for (const COperand &operand : operands)
        {
            // Swizzle and sign are not compared, so c[3].x with -c[3].y passes. c[3] with c[A0.x +
            // 3] does not: the index is the same, but one address is relative.
            if (operand.File == file && (operand.Index != first->Index || operand.Relative != first->Relative))
                fail(line, std::string(instruction.Opcode->Name) + " reads two different " + kind);
        }
    }

    CDestination readDestination(const COpcode &opcode)
    {
        const CToken &name = next();
        if (opcode.Shape == TShape::Address)
        {
            // The parts are read from left to right and the reading stops at the first that does
            // not match. The fault is reported at the line of the register name.
            if (name.Text != "A0" || !skip(".") || next().Text != "x")
                fail(name.Line, "ARL writes A0.x only");
            return {TFile::Address, 0, X};
        }

        CDestination destination;
        if (const std::optional<uint32> temporary = temporaryIndex(name.Text))
            destination = {TFile::Temporary, *temporary};
        else if (name.Text == "o")
            destination = {TFile::Output, readOutputName()};
        else if (name.Text == "v" || name.Text == "c")
            fail(name.Line, "\"" + std::string(name.Text) + "[]\" registers cannot be written");
        else if (name.Text == "A0")
            fail(name.Line, "only ARL writes A0");
        else
            fail(name.Line, "unknown register \"" + std::string(name.Text) + "\"");

        // Without a dot the mask keeps the initial value of CDestination.
        if (skip("."))
            destination.Mask = readWriteMask();
        return destination;
    }

    static std::optional<uint32> temporaryIndex(std::string_view name)
    {
        // Accepts R and one or two digits without a leading zero: R0 and R10 have the right form,
        // R07 and R100 do not. The limit on length also means that the number below cannot
        // overflow.
        if (name.size() < 2 || name[0] != 'R' || !std::all_of(name.begin() + 1, name.end(), isAsciiDigit) ||
            (name.size() > 2 && name[1] == '0') || name.size() > 3)
            return std::nullopt;
        uint32 index = 0;
        std::from_chars(name.data() + 1, name.data() + name.size(), index);
        return index < NumTemporaries ? std::optional(index) : std::nullopt;
    }

    uint32 readOutputName()
    {
        expect("[");
        const CToken &name = next();
        const auto output = std::ranges::find(Outputs, name.Text, &COutput::Name);
        if (output == std::end(Outputs))
            fail(name.Line, "unknown register \"o[" + std::string(name.Text) + "]\"");
        expect("]");
        // The register's number is its place in the Outputs table, so reordering that table
        // renumbers the outputs.
        return static_cast<uint32>(output - std::begin(Outputs));
    }

    uint8 readWriteMask()
    {
        const CToken &mask = next();
        uint8 components = 0;
        int previous = -1;
        for (const char character : mask.Text)
        {
            // An unknown letter gives npos, which becomes -1 here and is refused. Each component
            // must come after the one before it, which rules out repeats as well: .xz sets bits 0
            // and 2, giving 5, while .zx and .xx fail.
            const int component = static_cast<int>(ComponentNames.find(character));
            if (component < 0 || component <= previous || mask.Text.size() > 4)
                fail(mask.Line, "bad write mask \"." + std::string(mask.Text) + "\"");
            components |= uint8(1 << component);
            previous = component;
        }
        // Reached with an empty token, where the loop did not run because the text ended after the
        // dot.
        if (!components)
            fail(mask.Line, "a write mask expected" + describeFound(mask));
        return components;
    }

    COperand readOperand()
    {
        COperand operand;
        // A sign may stand before any source register, and is taken off before the name is read.
        operand.Negate = skip("-");
        const CToken &name = next();
        if (const std::optional<uint32> temporary = temporaryIndex(name.Text))
        {
            operand.File = TFile::Temporary;
            operand.Index = static_cast<sint32>(*temporary);
        }
        else if (name.Text == "v")
        {
            operand.File = TFile::Attribute;
            operand.Index = static_cast<sint32>(readAttributeIndex());
        }
        else if (name.Text == "c")
        {
            operand.File = TFile::Constant;
            readConstantAddress(operand);
        }
        else if (name.Text == "o")
            fail(name.Line, "\"o[]\" registers cannot be read");
        else if (name.Text == "A0")
            fail(name.Line, "A0 is read only in a relative address, such as c[A0.x + 1]");
        else
            fail(name.Line, "unknown register \"" + std::string(name.Text) + "\"");

        if (skip("."))
            readSwizzle(operand);
        return operand;
    }

    uint32 readAttributeIndex()
    {
        expect("[");
        const CToken &token = peek();
        uint32 index = 0;
        if (!token.Text.empty() && isAsciiDigit(token.Text[0]))
        {
            // The token was only peeked at, so readNumber consumes it; the branch for names has to
            // call next itself. "16" is refused by the range check, and "6x" by readNumber because
            // it is not all digits.
            index = readNumber(NumAttributes);
            if (index >= NumAttributes)
                fail(token.Line, "unknown register \"v[" + std::string(token.Text) + "]\"");
        }
        else
        {
            next();
            const auto named = std::ranges::find(AttributeNames, token.Text, &CNamedRegister::Name);
            if (named == std::end(AttributeNames))
                fail(token.Line, "unknown register \"v[" + std::string(token.Text) + "]\"");
            index = named->Index;
        }
        expect("]");
        return index;
    }

    void readConstantAddress(COperand &operand)
    {
        expect("[");
        const CToken &token = peek();
        if (token.Text == "A0")
        {
            next();
            if (!skip(".") || next().Text != "x")
                fail(token.Line, "a relative address reads A0.x");
            operand.Relative = true;
            // The offset is optional: without it Index keeps its initial value.
            if (peek().Text == "+" || peek().Text == "-")
            {
                const bool negative = next().Text == "-";
                const CToken &offsetToken = peek();
                // Widened to a signed type before the sign is applied, as an unsigned product
                // would wrap. "- 64" gives -64 and passes, "+ 64" is one too many, and a number
                // too big to read becomes 97 or -97 and is refused too.
                const sint64 offset = sint64(readNumber(NumConstants)) * (negative ? -1 : 1);
                if (offset < MinRelativeOffset || offset > MaxRelativeOffset)
                    fail(offsetToken.Line,
                         KVMISC::toString("relative offset %s%.*s is outside -64 to 63", negative ? "-" : "+",
                                          int(offsetToken.Text.size()), offsetToken.Text.data()));
                operand.Index = static_cast<sint32>(offset);
            }
        }
        else
        {
            const uint32 index = readNumber(NumConstants);
            // Absolute addresses are checked here against the whole constant file; a relative one
            // has just its offset checked, as A0.x is not known until the program runs.
            if (index >= NumConstants)
                fail(token.Line, "constant c[" + std::string(token.Text) + "] is beyond c[95]");
            operand.Index = static_cast<sint32>(index);
        }
        expect("]");
    }

    void readSwizzle(COperand &operand)
    {
        const CToken &swizzle = next();
        const bool rightSize = swizzle.Text.size() == 1 || swizzle.Text.size() == 4;
        // A swizzle of the wrong length skips the loop, so `lane` stays within the four entries;
        // it is reported below.
        for (size_t lane = 0; lane < swizzle.Text.size() && rightSize; ++lane)
        {
            const size_t component = ComponentNames.find(swizzle.Text[lane]);
            if (component == std::string_view::npos)
                fail(swizzle.Line, "bad swizzle \"." + std::string(swizzle.Text) + "\"");
            operand.Swizzle[lane] = static_cast<uint8>(component);
        }
        if (!rightSize)
            fail(swizzle.Line, "bad swizzle \"." + std::string(swizzle.Text) + "\"");
        operand.Scalar = swizzle.Text.size() == 1;
        // One letter stands for all four lanes, so .y reads the same as .yyyy, but .yyyy does not
        // count as scalar.
        if (operand.Scalar)
            operand.Swizzle.fill(operand.Swizzle[0]);
    }

    std::string_view _ProgramName;
    std::vector<CToken> _Tokens;
    size_t _Next = 0;
};

} // namespace

CProgram readVertexProgram(std::string_view text, std::string_view programName)
{
    // The reader lives for this call alone. The instructions keep pointers into the Opcodes table,
    // not into the reader.
    return CProgramReader(text, programName).readProgram();
}

} // namespace KV3D::VertexProgramSyntax

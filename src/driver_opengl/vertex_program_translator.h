#pragma once

#include "wyx/misc/runtime/exception.h"
#include "wyx/misc/types.h"

#include <string>
#include <string_view>

namespace KV3D
{

/// A program text that cannot run. The message names the program and the line (1-based) of the first fault.
class EVertexProgramText : public KVMISC::Exception
{
public:
    using KVMISC::Exception::Exception;
};

/// Turns one program text of the engine's vertex-program language into an equivalent "!!ARBvp1.0" text.
///
/// The registers become:
///
/// | ours            | ARB                            | what the driver feeds there   |
/// |-----------------|--------------------------------|-------------------------------|
/// | v[0] or v[OPOS] | vertex.attrib[0]               | position                      |
/// | v[1] or v[WGHT] | vertex.attrib[1]               | skin weights                  |
/// | v[2] or v[NRML] | vertex.attrib[2]               | normal                        |
/// | v[3] or v[COL0] | vertex.attrib[3]               | primary colour                |
/// | v[4] or v[COL1] | vertex.attrib[4]               | secondary colour              |
/// | v[5] or v[FOGC] | vertex.attrib[5]               | fog coordinate                |
/// | v[6], v[7]      | vertex.attrib[6], [7]          | (nothing)                     |
/// | v[8 + N], v[TEXN] | vertex.attrib[8 + N]         | texture coordinates of set N  |
/// | c[N]            | program.env[N], through c[N]   | glProgramEnvParameter4fv      |
/// | c[A0.x + N]     | c[A0.x + N], checked           |                               |
/// | R0 to R11, A0   | TEMP R0 to R11, ADDRESS A0     |                               |
/// | o[HPOS]         | result.position                |                               |
/// | o[COL0], o[COL1] | result.color.primary, .secondary |                             |
/// | o[BFC0], o[BFC1] | result.color.back.primary, .secondary |                        |
/// | o[FOGC], o[PSIZ] | result.fogcoord, result.pointsize |                            |
/// | o[TEX0..7]      | result.texcoord[0..7]          |                               |
///
/// LIT and LOG take a few more instructions, so that 0 raised to 0 is 1 and to a negative power infinite, and the
/// mantissa of 0 and of infinity is 1, as ours give them.
///
/// Temporaries start at 0 as ours do: those that a program reads before it writes them are cleared first. A relative
/// address that lands outside c[0] to c[95] while the program runs reads (0, 0, 0, 0), as ours do: each relative read
/// takes four more instructions, and each ARL one.
///
/// Throws EVertexProgramText for a text that does not start with "!!VP1.0" or end with "END", an unknown instruction,
/// register, swizzle or write mask, more than 128 instructions, a constant beyond c[95] or a relative offset outside
/// -64 to 63, a scalar instruction without a scalar source, an instruction that reads two different vertex
/// attributes or two different constants, or a program that never writes o[HPOS].
std::string translateVertexProgram(std::string_view text, std::string_view programName);

/// Whether the program writes o[COL1], which ours add to the primary colour; the GL adds it only with its colour sum
/// on. Throws as translateVertexProgram does.
bool writesSecondaryColor(std::string_view text);

/// The line of `text` that line `translatedLine` of its translation came from: that of the instruction written there,
/// or 1 for a line that the translation adds before them. For the GL's complaints about a translation.
uint32 findSourceLine(std::string_view text, uint32 translatedLine);

} // namespace KV3D

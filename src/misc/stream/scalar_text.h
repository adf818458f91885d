#pragma once

#include "wyx/misc/stream/stream_traits.h"

#include <string>

// The text form of values, shared by the XML streams and the memory stream's string mode.
namespace KVMISC
{

/// Integers in decimal, reals as toExactString writes them, a character as itself.
std::string formatScalar(CScalarRef value);

/// Never fails: a text that is no number gives 0, and an integer keeps the bits that fit.
void parseScalar(const std::string &text, CScalarRef value);

} // namespace KVMISC

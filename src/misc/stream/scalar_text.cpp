/*
 * Converts a scalar, described by its bytes, size and kind, to text and back. The kind picks the
 * text form, and the size says how many bytes are copied between the value and a wider temporary.
 * Both directions rely on the low bytes lying first in memory.
 */
#include "scalar_text.h"

#include "wyx/misc/runtime/common.h"
#include "wyx/misc/text/ascii.h"
#include "wyx/misc/text/real_text.h"
#include "wyx/misc/text/string_utils.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace KVMISC
{
namespace
{

using TKind = CScalarRef::TKind;

template <class T>
T load(CScalarRef value)
{
    // Starts at zero because a value shorter than T fills only its low bytes.
    T loaded = 0;
    std::memcpy(&loaded, value.Bytes, value.Size);
    return loaded;
}

/// The low bytes of `source`.
template <class T>
void store(T source, CScalarRef value)
{
    std::memcpy(value.Bytes, &source, value.Size);
}

sint64 loadSigned(CScalarRef value)
{
    // Moves the sign bit to the top and back down, which copies it into the upper bits: the byte
    // 0xFE gives -2, not 254.
    const int unusedBits = 64 - 8 * value.Size;
    return sint64(load<uint64>(value) << unusedBits) >> unusedBits;
}

/// The infinities and the not-a-numbers that formatScalar writes, which fromString takes for no number.
double parseNonFinite(std::string_view text)
{
    // from_chars accepts neither leading space nor a plus sign.
    while (!text.empty() && isAsciiSpace(text.front()))
        text.remove_prefix(1);
    if (text.starts_with('+'))
        text.remove_prefix(1);
    double real = 0;
    std::from_chars(text.data(), text.data() + text.size(), real);
    // from_chars also takes a number followed by other text, so a finite result is dropped to keep
    // the rule that a bad text gives 0.
    return std::isfinite(real) ? 0 : real;
}

void parseReal(const std::string &text, CScalarRef value)
{
    double real = 0;
    if (!fromString(text, real))
        real = parseNonFinite(text);
    if (value.Size == sizeof(float))
        store(float(real), value);
    else
        store(real, value);
}

} // namespace

std::string formatScalar(CScalarRef value)
{
    if (value.Kind == TKind::Character)
        return std::string(1, load<char>(value));
    if (value.Kind == TKind::Real)
        return value.Size == sizeof(float) ? toExactString(load<float>(value)) : toExactString(load<double>(value));
    return value.Kind == TKind::Signed ? toString(loadSigned(value)) : toString(load<uint64>(value));
}

// Shorter integers are parsed in 64 bits and cut to size: "300" stored in one byte leaves 44.
void parseScalar(const std::string &text, CScalarRef value)
{
    // An empty text gives the zero character, since text[0] is then the terminator.
    if (value.Kind == TKind::Character)
        store(text[0], value);
    else if (value.Kind == TKind::Real)
        parseReal(text, value);
    else if (value.Size == sizeof(sint64))
        store(atoiInt64(text.c_str()), value);
    else
        store(std::strtoll(text.c_str(), nullptr, 10), value);
}

} // namespace KVMISC

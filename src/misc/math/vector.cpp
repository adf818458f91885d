/*
 * Streams the components of three small vector types in a fixed order, and writes a `CVector` as
 * text with spaces between its numbers.
 */
#include "wyx/misc/math/vector.h"

#include "wyx/misc/math/uv.h"
#include "wyx/misc/math/vec2.h"
#include "wyx/misc/stream/stream.h"
#include "wyx/misc/text/string_utils.h"

namespace KVMISC
{

std::string CVector::toString() const
{
    return formatText("%f %f %f", x, y, z);
}

void CVector::serial(IStream &stream)
{
    stream.serial(x, y, z);
}

void CVec2::serial(IStream &stream)
{
    stream.serial(x, y);
}

void CUV::serial(IStream &stream)
{
    stream.serial(u, v);
}

} // namespace KVMISC

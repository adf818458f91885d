#pragma once

// How the bound objects store a value that a scheme may replace.

#include "wyx/3d/particle/makers/ps_attrib_maker.h"
#include "wyx/misc/stream/stream.h"

#include <memory>

namespace KV3D
{

/// A bool telling whether `scheme` is set, then the scheme as a polymorphic pointer, or `value`. Reading a scheme
/// deletes the one held before.
template <class T>
void serialSchemeOrValue(IStream &stream, std::unique_ptr<CPSAttribMaker<T>> &scheme, T &value)
{
    bool hasScheme = scheme != nullptr;
    stream.serial(hasScheme);
    if (hasScheme)
    {
        if (stream.isReading())
            scheme.reset();
        stream.serialPolymorphicPtr(scheme);
    }
    else
        stream.serial(value);
}

} // namespace KV3D

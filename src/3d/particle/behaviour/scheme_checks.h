#pragma once

// The read check shared by the bound objects that hold schemes.

#include "wyx/3d/particle/makers/ps_attrib_maker.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/misc/stream/stream.h"

#include <memory>

namespace KV3D
{

/// Throws EInvalidDataStream when a scheme with memory does not keep one value for each particle of `owner`: the
/// births and deaths that follow would reach past its table.
template <class T>
void checkSchemeValues(const IStream &stream, const std::unique_ptr<CPSAttribMaker<T>> &scheme, const CPSLocated *owner)
{
    const uint32 count = owner ? owner->getSize() : 0;
    stream.checkData(!scheme || !scheme->hasMemory() || scheme->holdsValuesFor(count),
                     "a scheme does not keep one value for each particle of its owner");
}

} // namespace KV3D

#pragma once

// The read checks shared by the bound objects: their per-particle arrays and schemes follow the owner's particles.

#include "wyx/3d/particle/makers/ps_attrib_maker.h"
#include "wyx/3d/particle/system/ps_attrib.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/misc/stream/stream.h"

#include <memory>

namespace KV3D
{

/// Throws EInvalidDataStream when a scheme with memory does not keep one value for each particle of `owner`, in tables
/// that take as many as the owner can hold: the births and deaths that follow would reach past its table.
template <class T>
void checkSchemeValues(const IStream &stream, const CPSAttribMaker<T> *scheme, const CPSLocated *owner)
{
    const uint32 count = owner ? owner->getSize() : 0;
    const uint32 capacity = owner ? owner->getMaxSize() : 0;
    stream.checkData(!scheme || !scheme->hasMemory() || scheme->holdsValuesFor(count, capacity),
                     "a scheme does not keep one value for each particle of its owner");
}

template <class T>
void checkSchemeValues(const IStream &stream, const std::unique_ptr<CPSAttribMaker<T>> &scheme, const CPSLocated *owner)
{
    checkSchemeValues(stream, scheme.get(), owner);
}

/// Throws EInvalidDataStream, with `reason`, unless `array` holds one element for each particle of `owner` and takes
/// as many as the owner can hold: a smaller array would refuse the owner's next particles and fall out of step.
template <class T>
void checkParticleArray(const IStream &stream, const CPSAttrib<T> &array, const CPSLocated *owner, const char *reason)
{
    const uint32 count = owner ? owner->getSize() : 0;
    const uint32 capacity = owner ? owner->getMaxSize() : 0;
    // An array whose maximum size is 0 or 1 takes every value.
    stream.checkData(array.getSize() == count && (array.getMaxSize() >= capacity || array.getMaxSize() <= 1), reason);
}

/// The same check of each array, in the order given.
template <class... Arrays>
void checkParticleArrays(const IStream &stream, const CPSLocated *owner, const char *reason, const Arrays &...arrays)
{
    (checkParticleArray(stream, arrays, owner, reason), ...);
}

} // namespace KV3D

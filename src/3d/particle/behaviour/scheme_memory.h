#pragma once

// The schemes of a bound object that keep one value for each particle follow its owner's births, deaths and
// capacity; schemes without memory, and absent ones, are passed over.

#include "wyx/3d/particle/makers/ps_attrib_maker.h"
#include "wyx/3d/particle/system/ps_located.h"

#include <memory>

namespace KV3D
{

/// Holds `scheme` in `held`, with a value for each particle that `owner` has and room for as many as it can hold.
template <class T>
void adoptScheme(std::unique_ptr<CPSAttribMaker<T>> &held, std::unique_ptr<CPSAttribMaker<T>> scheme,
                 const CPSLocated *owner)
{
    held = std::move(scheme);
    if (owner && held && held->hasMemory())
        held->resize(owner->getMaxSize(), owner->getSize());
}

/// In the order given.
template <class... Schemes>
void newSchemeElements(const CPSEmitterSnapshot &emitter, const Schemes &...schemes)
{
    const auto pass = [&emitter](const auto &scheme)
    {
        if (scheme && scheme->hasMemory())
            scheme->newElement(emitter);
    };
    (pass(schemes), ...);
}

template <class... Schemes>
void deleteSchemeElements(uint32 index, const Schemes &...schemes)
{
    const auto pass = [index](const auto &scheme)
    {
        if (scheme && scheme->hasMemory())
            scheme->deleteElement(index);
    };
    (pass(schemes), ...);
}

/// Room for `capacity` values, keeping one for each particle that `owner` has.
template <class... Schemes>
void resizeSchemes(uint32 capacity, const CPSLocated *owner, const Schemes &...schemes)
{
    const uint32 particles = owner ? owner->getSize() : 0;
    const auto pass = [capacity, particles](const auto &scheme)
    {
        if (scheme && scheme->hasMemory())
            scheme->resize(capacity, particles);
    };
    (pass(schemes), ...);
}

} // namespace KV3D

#pragma once

// The arrays that a bound object keeps for each particle of its owner, one element a particle, follow the owner's
// births, deaths and capacity together.

#include "wyx/misc/log/debug.h"
#include "wyx/misc/types.h"

namespace KV3D
{

/// Whether `capacity` fits the 16-bit particle indexes. A larger one is reported and refused.
inline bool fitsParticleIndexes(uint32 capacity)
{
    kvassertAs(capacity < (1 << 16), "size < (1 << 16)");
    return capacity < (1 << 16);
}

/// Removes element `index` from each array, in the order given.
template <class... Arrays>
void removeParticleElement(uint32 index, Arrays &...arrays)
{
    (arrays.remove(index), ...);
}

/// Room for `capacity` elements in each array, in the order given.
template <class... Arrays>
void resizeParticleArrays(uint32 capacity, Arrays &...arrays)
{
    (arrays.resize(capacity), ...);
}

} // namespace KV3D

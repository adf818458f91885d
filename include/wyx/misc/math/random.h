#pragma once

#include "wyx/misc/types.h"

namespace KVMISC
{

/// The engine's generator. Built data depends on its sequence, which is the same on every machine.
class CRandom
{
public:
    static constexpr sint32 Max = 32767;

    constexpr explicit CRandom(uint32 seed = 0) : _Seed(seed) {}

    /// The next value, from 0 to Max.
    constexpr sint32 next()
    {
        _Seed = _Seed * Multiplier + Increment;
        return static_cast<sint32>(_Seed >> 16) & Max;
    }

    /// Leaves the generator as `count` calls of `next` would, in logarithmic time.
    constexpr void skip(uint64 count)
    {
        // The step is affine, and so is each doubling of it.
        for (uint32 multiplier = Multiplier, increment = Increment; count != 0; count >>= 1)
        {
            if (count & 1)
                _Seed = _Seed * multiplier + increment;
            increment *= multiplier + 1;
            multiplier *= multiplier;
        }
    }

private:
    static constexpr uint32 Multiplier = 214013;
    static constexpr uint32 Increment = 2531011;

    uint32 _Seed;
};

/// The next value, from 0 to CRandom::Max, of the process-wide sequence. Any thread may draw.
/// The sequence is that of seed 0, taken up after the 32777 values that make the noise lattice.
sint32 nextRandom();

/// The next `count` values of the process-wide sequence, taken at once: the generator returned gives them in turn, as
/// `count` calls of nextRandom would, and the shared sequence goes on after them.
CRandom reserveRandom(uint64 count);

} // namespace KVMISC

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
        _Seed = _Seed * 214013u + 2531011u;
        return static_cast<sint32>(_Seed >> 16) & Max;
    }

private:
    uint32 _Seed;
};

/// The next value, from 0 to CRandom::Max, of the process-wide sequence. Any thread may draw.
/// The sequence is that of seed 0, taken up after the 32777 values that make the noise lattice.
sint32 nextRandom();

} // namespace KVMISC

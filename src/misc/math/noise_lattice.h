#pragma once

#include "wyx/misc/math/random.h"
#include "wyx/misc/math/vector.h"
#include "wyx/misc/types.h"

namespace KVMISC
{

/// The random data behind CNoiseGrid: the first values of the sequence of seed 0.
struct CNoiseLattice
{
    static constexpr uint32 Side = 32;
    static constexpr int OctaveCount = 3;

    uint8 Cells[Side * Side * Side] = {};
    CVector OctaveOffsets[OctaveCount];
    /// The generator as the lattice leaves it.
    CRandom Generator;

    constexpr CNoiseLattice()
    {
        for (uint8 &cell : Cells)
            cell = static_cast<uint8>(Generator.next() >> 5);
        for (CVector &offset : OctaveOffsets)
            offset = {drawCoordinate(), drawCoordinate(), drawCoordinate()};
        OctaveOffsets[0] = CVector::Null;
    }

    constexpr uint8 at(uint32 x, uint32 y, uint32 z) const
    {
        return Cells[x % Side + Side * (y % Side + Side * (z % Side))];
    }

private:
    constexpr float drawCoordinate() { return static_cast<float>(Side * (Generator.next() / double{CRandom::Max})); }
};

/// Built by the compiler, so that it is ready before any initialiser runs.
inline constexpr CNoiseLattice NoiseLattice;

} // namespace KVMISC

#pragma once

#include "wyx/misc/math/rgba.h"
#include "wyx/misc/math/vector.h"

#include <vector>

namespace KVMISC
{

/// Value noise over a fixed random lattice that repeats every 32 units. Every value lies in 0..1 and is the same
/// in every program and on every run.
class CNoiseGrid
{
public:
    /// The raw value of the cell that holds `position`.
    static float cell(const CVector &position);
    /// The eight surrounding cells, smoothly interpolated.
    static float smooth(const CVector &position);
    /// Three octaves of smooth noise.
    static float octaves(const CVector &position);
};

/// A scalar that varies with position, between Base and Base + Amplitude.
class CScalarNoise
{
public:
    float Base = 0;
    float Amplitude = 1;
    float Frequency = 1;

    constexpr CScalarNoise() = default;
    constexpr CScalarNoise(float base, float amplitude, float frequency)
        : Base(base), Amplitude(amplitude), Frequency(frequency)
    {
    }

    float eval(const CVector &position) const { return Base + Amplitude * CNoiseGrid::octaves(position * Frequency); }
    /// Unsmoothed: constant over each lattice cell.
    float evalCell(const CVector &position) const { return Base + Amplitude * CNoiseGrid::cell(position * Frequency); }

    void serial(IStream &stream);
};

/// A colour picked along a ramp by a noise: 0 gives the first key colour, 1 the last.
class CNoiseColorRamp
{
public:
    CScalarNoise Noise;
    std::vector<CColorF> Colors;

    /// Leaves `color` unchanged when the ramp has no colour.
    void eval(const CVector &position, CColorF &color) const;

    void serial(IStream &stream);
};

} // namespace KVMISC

/*
 * Reads pseudo-random values at points in space from the constant table NoiseLattice, so equal
 * points give equal values. A point is floored to lattice cells, smooth blends the eight cells
 * around it, and octaves sums smooth at doubling frequencies. The colour ramp spreads its noise
 * over neighbouring colours.
 */
#include "wyx/misc/math/noise.h"

#include "noise_lattice.h"
#include "wyx/misc/math/rounding.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <cmath>

namespace KVMISC
{
namespace
{

/// The two lattice planes around a coordinate, and the weight of each.
struct CLatticeSpan
{
    // A negative floor wraps in uint32, and since the lattice side of 32 divides 2^32, the pattern
    // continues unbroken: -1 ends up at cell 31.
    uint32 First;
    float Weights[2];

    explicit CLatticeSpan(float coordinate) : First(floorToInt(coordinate))
    {
        const float t = coordinate - std::floor(coordinate);
        // Flat at both ends, so cells join without a crease; t = 0.25 gives 0.15625 here and
        // 0.84375 to the first plane.
        Weights[1] = 3 * t * t - 2 * t * t * t;
        Weights[0] = 1 - Weights[1];
    }
};

} // namespace

float CNoiseGrid::cell(const CVector &position)
{
    return NoiseLattice.at(floorToInt(position.x), floorToInt(position.y), floorToInt(position.z)) / 255.f;
}

float CNoiseGrid::smooth(const CVector &position)
{
    const CLatticeSpan x(position.x);
    const CLatticeSpan y(position.y);
    const CLatticeSpan z(position.z);
    float sum = 0;
    for (uint32 k = 0; k < 2; ++k)
        for (uint32 j = 0; j < 2; ++j)
            for (uint32 i = 0; i < 2; ++i)
                sum +=
                    x.Weights[i] * y.Weights[j] * z.Weights[k] * NoiseLattice.at(x.First + i, y.First + j, z.First + k);
    return sum / 255;
}

float CNoiseGrid::octaves(const CVector &position)
{
    // Keeps the sum within 0 to 1; it has to follow OctaveCount.
    constexpr float totalWeight = 1 + 0.5f + 0.25f;
    float sum = 0;
    float frequency = 1;
    for (const CVector &offset : NoiseLattice.OctaveOffsets)
    {
        sum += 1 / frequency / totalWeight * smooth(position * frequency + offset);
        frequency *= 2;
    }
    return sum;
}

void CScalarNoise::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(Base, Amplitude, Frequency);
}

void CNoiseColorRamp::eval(const CVector &position, CColorF &color) const
{
    if (Colors.size() == 1)
        color = Colors.front();
    if (Colors.size() <= 1)
        return;

    const auto last = static_cast<float>(Colors.size() - 1);
    const float place = std::clamp(Noise.eval(position) * last, 0.f, last);
    // The cap keeps key + 1 in range: with three colours, noise 1 gives place 2, key 1 and t 1,
    // the last colour.
    const size_t key = std::min<size_t>(floorToInt(place), Colors.size() - 2);
    const float t = std::clamp(place - static_cast<float>(key), 0.f, 1.f);
    color = Colors[key] * (1 - t) + Colors[key + 1] * t;
}

void CNoiseColorRamp::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(Noise, Colors);
}

} // namespace KVMISC

#include "wyx/3d/particle/makers/plane_basis_spinner.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/stream.h"

#include <cmath>
#include <numbers>

namespace KV3D
{

void CSpinnerFunctor::setAxis(const CVector &axis)
{
    _Axis = axis;
    updateSamples();
}

void CSpinnerFunctor::setNumSamples(uint32 nbSamples)
{
    kvassert(nbSamples > 0);
    kvassert(nbSamples <= MaxSamples);
    // A count of 0 stored would read back as a spinner without a table: keep the one in use, and its count.
    if (nbSamples == 0 || nbSamples > MaxSamples)
        return;
    _NbSamples = nbSamples;
    updateSamples();
}

void CSpinnerFunctor::serial(IStream &stream)
{
    stream.serialClassVersion(1);
    if (!stream.isReading())
    {
        stream.serial(_Axis, _NbSamples);
        return;
    }
    CVector axis;
    uint32 nbSamples = 0;
    stream.serial(axis, nbSamples);
    stream.checkData(nbSamples <= MaxSamples, "spinner of too many samples");
    if (nbSamples != 0)
        claimTable<CPlaneBasis>(stream, nbSamples);
    _Axis = axis;
    _NbSamples = nbSamples;
    // Without a count the record holds no table: drop the one in use, as a spinner read afresh has none.
    if (nbSamples == 0)
        _Samples.clear();
    updateSamples();
}

void CSpinnerFunctor::updateSamples()
{
    // Without a count there is no table to build.
    if (_NbSamples == 0)
        return;

    const float angleStep = static_cast<float>(2 * std::numbers::pi / _NbSamples);
    const CPlaneBasis reference(_Axis);
    _Samples.resize(size_t(_NbSamples) + 1);
    for (size_t index = 0; index < _Samples.size(); ++index)
    {
        const auto angle = static_cast<double>(angleStep * static_cast<float>(index));
        const auto cosine = static_cast<float>(std::cos(angle));
        const auto sine = static_cast<float>(std::sin(angle));
        _Samples[index] = {reference.X * cosine + reference.Y * sine, reference.Y * cosine - reference.X * sine};
    }
}

} // namespace KV3D

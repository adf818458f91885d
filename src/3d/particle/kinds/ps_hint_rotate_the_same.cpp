/*
 * Prepares a small set of randomly turned bases, each with a spin axis and speed, and gives every
 * particle slot the index of one of them. Particles can so share a few rotations instead of each
 * having its own. A count of zero turns the hint off.
 */
#include "wyx/3d/particle/kinds/ps_hint_rotate_the_same.h"

#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/misc/math/random.h"

#include <numbers>

namespace KV3D
{

namespace
{

float randomComponent()
{
    return float(KVMISC::nextRandom() % 20000 - 10000);
}

} // namespace

CVector randomUnitVector()
{
    // Separate statements fix the order of the three draws; as constructor arguments they could be
    // evaluated in any order.
    const float x = randomComponent();
    const float y = randomComponent();
    const float z = randomComponent();
    return CVector(x, y, z).normalized();
}

void CPSHintParticleRotateTheSame::disableHintRotateTheSame()
{
    hintRotateTheSame(0, std::numbers::pi_v<float>, std::numbers::pi_v<float>);
}

uint32 CPSHintParticleRotateTheSame::getHintRotateTheSame(float &minAngularVelocity, float &maxAngularVelocity) const
{
    minAngularVelocity = _MinAngularSpeed;
    maxAngularVelocity = _MaxAngularSpeed;
    return uint32(_PreRotatedBases.size());
}

void CPSHintParticleRotateTheSame::drawPreRotatedBases(uint32 count, float minAngularVelocity, float maxAngularVelocity,
                                                       const CPSLocated *owner)
{
    _MinAngularSpeed = minAngularVelocity;
    _MaxAngularSpeed = maxAngularVelocity;
    _PreRotatedBases.resize(count);
    // Must come before the indexes are drawn, which takes a remainder by the count.
    if (count == 0)
        return;
    for (CPreRotatedBasis &configuration : _PreRotatedBases)
    {
        configuration.Basis = CPlaneBasis(randomUnitVector());
        configuration.Axis = randomUnitVector();
        // The fraction stays below 1. For speeds from 1 to 3, a draw of 5000 gives 0.25 and so
        // 1.5.
        const double fraction = (KVMISC::nextRandom() % 20000) / 20000.0;
        configuration.AngularSpeed =
            static_cast<float>(minAngularVelocity + fraction * (double(maxAngularVelocity) - minAngularVelocity));
    }
    randomizeBasisIndexes(owner);
}

void CPSHintParticleRotateTheSame::randomizeBasisIndexes(const CPSLocated *owner)
{
    // Covers every slot the owner may fill, not just the living particles. Without an owner, only
    // the indexes already there are drawn again.
    if (owner)
        _BasisIndexes.resize(owner->getMaxSize(), 0);
    const uint32 count = uint32(_PreRotatedBases.size());
    for (uint32 &index : _BasisIndexes)
        index = uint32(KVMISC::nextRandom()) % count;
}

} // namespace KV3D

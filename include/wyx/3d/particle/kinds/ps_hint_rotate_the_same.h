#pragma once

#include "wyx/3d/particle/makers/plane_basis.h"
#include "wyx/3d/types.h"
#include "wyx/misc/math/vector.h"

#include <vector>

namespace KV3D
{

class CPSLocated;

/// A direction drawn from the process-wide generator, three draws in the order x, y, z; null in the rare case that
/// all three draws are central.
CVector randomUnitVector();

/// A kind whose particles can share a few orientations that spin on their own, so that each particle keeps only
/// the number of its orientation.
class CPSHintParticleRotateTheSame
{
public:
    virtual ~CPSHintParticleRotateTheSame() = default;

    /// `nbConfiguration` orientations turning at random speeds between the two bounds, in radians a second; 0 goes
    /// back to an orientation for each particle. Every particle draws its orientation again.
    virtual void hintRotateTheSame(uint32 nbConfiguration, float minAngularVelocity, float maxAngularVelocity) = 0;
    virtual void disableHintRotateTheSame();
    /// The number of orientations, 0 when each particle has its own, and the bounds of their speeds.
    virtual uint32 getHintRotateTheSame(float &minAngularVelocity, float &maxAngularVelocity) const;

protected:
    struct CPreRotatedBasis
    {
        CPlaneBasis Basis;
        /// Unit length.
        CVector Axis;
        /// Radians a second.
        float AngularSpeed = 0;
    };

    /// Draws `count` orientations, each a basis, an axis and a speed between the bounds, then the orientation of
    /// every particle that `owner` (null while unbound) can hold.
    void drawPreRotatedBases(uint32 count, float minAngularVelocity, float maxAngularVelocity, const CPSLocated *owner);
    /// Gives every particle that `owner` can hold one of the orientations, drawn at random.
    void randomizeBasisIndexes(const CPSLocated *owner);

    float _MinAngularSpeed = 0;
    float _MaxAngularSpeed = 0;
    std::vector<CPreRotatedBasis> _PreRotatedBases;
    /// For each particle, its entry of `_PreRotatedBases`, while there are entries.
    std::vector<uint32> _BasisIndexes;
};

} // namespace KV3D

#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/math/vector.h"

namespace KV3D
{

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
    virtual void disableHintRotateTheSame() = 0;
    /// The number of orientations, 0 when each particle has its own, and the bounds of their speeds.
    virtual uint32 getHintRotateTheSame(float &minAngularVelocity, float &maxAngularVelocity) const = 0;
};

} // namespace KV3D

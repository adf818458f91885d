#pragma once

#include "wyx/3d/particle/behaviour/ps_mover.h"
#include "wyx/3d/particle/makers/plane_basis.h"
#include "wyx/3d/particle/system/ps_attrib.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/3d/particle/system/ps_located_bindable.h"

namespace KV3D
{

/// An obstacle for the particles of its targets, one at each particle of its owner. A target keeps collision
/// information while a zone targets it: each step the zones test the move of each of its particles, the nearest hit
/// wins, and the particle is bounced there, or destroyed.
class CPSZone : public CPSTargetLocatedBindable
{
public:
    enum CollisionBehaviour : sint32
    {
        /// The particle goes on from the hit point with its reflected speed.
        bounce = 0,
        /// The particle is also removed at the end of the collision update.
        destroy = 1
    };

    /// A zone deleted unbound gives its targets back what it asked of them; a bound one did as its owner removed it.
    ~CPSZone() override;

    /// Version 2: the target record, the bound-object record (level of detail, external id), the behaviour (0 or 1;
    /// another value throws EInvalidDataStream), the bounce factor. Version 1 has no bound-object record. Each target
    /// read takes its non-integrable reference.
    void serial(IStream &stream) override;

    uint32 getBindableKind() const override { return PSKindZone; }
    uint32 getStepPriority() const override { return PSZonePriority; }
    /// The tool pass draws the zone.
    void step(PSPass pass) override;

    /// The target keeps next positions, and moves by integration, while the zone targets it.
    bool attachTarget(CPSLocated *located) override;
    void releaseTargetResources(CPSLocated *located) override;

    /// Another value than `bounce` or `destroy` fails an assertion and is not set: no record could hold it.
    void setCollisionBehaviour(CollisionBehaviour behaviour);
    CollisionBehaviour getCollisionBehaviour() const { return _CollisionBehaviour; }
    /// Scales the reflected speed of a bounce.
    void setBounceFactor(float factor) { _BounceFactor = factor; }
    float getBounceFactor() const { return _BounceFactor; }

    /// Tests the moves of `target`'s particles from `firstInstanceIndex` on, from `posBefore` to `posAfter` (both
    /// indexed like the particles), against every instance, and records each hit on the particle's record.
    virtual void computeCollisions(CPSLocated &target, uint32 firstInstanceIndex, const CVector *posBefore,
                                   const CVector *posAfter) = 0;
    /// The tool display.
    virtual void show() = 0;

protected:
    float _BounceFactor = 1;
    CollisionBehaviour _CollisionBehaviour = bounce;
};

/// Registers the five zone classes.
void registerPSZones();

} // namespace KV3D

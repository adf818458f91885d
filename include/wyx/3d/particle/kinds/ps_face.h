#pragma once

#include "wyx/3d/particle/kinds/ps_hint_rotate_the_same.h"
#include "wyx/3d/particle/kinds/ps_quad.h"

#include <vector>

namespace KV3D
{

/// Draws each particle as a square in a plane of its own: the plane of its basis, or one of a few shared planes that
/// spin as the system runs. The corners lie on the basis's axes, at the particle's size from its centre.
class CPSFace : public CPSQuad, public CPSRotated3DPlaneParticle, public CPSHintParticleRotateTheSame
{
public:
    KVMISC_CLASS_NAME(CPSFace)

    /// The most shared orientations that a face takes, and that a stored one may ask for.
    static constexpr uint32 MaxStoredConfigurations = 65535;

    explicit CPSFace(ITexture *texture = nullptr);

    /// Version 1: the quad, the plane, and the number of shared orientations with their speed bounds. The
    /// orientations themselves are drawn anew. More than 65535 of them throw EInvalidDataStream, and what they take,
    /// with the orientation of every particle the owner may hold, is charged to what the stream may unfold to.
    void serial(IStream &stream) override;

    /// Spins the shared orientations in the simulation pass; draws in the others.
    void step(PSPass pass) override;
    void draw(bool opaque) override;

    void newElement(const CPSEmitterSnapshot &emitter) override;
    using CPSLocatedBindable::deleteElement;
    void deleteElement(uint32 index) override;
    void resize(uint32 size) override;

    /// At most MaxStoredConfigurations orientations.
    void hintRotateTheSame(uint32 nbConfiguration, float minAngularVelocity, float maxAngularVelocity) override;

protected:
    CPSLocated *getPlaneBasisOwnerLocated() const override { return _Owner; }

private:
    friend class CPSFaceHelper;

    void spinPreRotatedBases();
};

/// The drawing routine of the faces, for plain table pointers and for step iterators.
class CPSFaceHelper
{
public:
    template <class TPosIt, class TIndexIt>
    static void drawFaces(TPosIt position, TIndexIt index, CPSFace &f, uint32 size, uint32 srcStep);
};

} // namespace KV3D

#pragma once

#include "wyx/3d/particle/kinds/ps_material_kind.h"
#include "wyx/3d/particle/kinds/ps_particle.h"
#include "wyx/3d/particle/kinds/ps_particle_properties.h"

namespace KV3D
{

class CVertexBuffer;

/// Draws each particle as a point, in one colour or coloured by a scheme.
class CPSDot : public CPSMaterialKind<CPSParticle>, public CPSColoredParticle
{
public:
    KVMISC_CLASS_NAME(CPSDot)

    /// Points drawn by one call of the driver.
    static constexpr uint32 DotBatchSize = 1024;

    CPSDot();

    /// Builds the two buffers that every dot shares; run once when the particle classes are registered.
    static void initVertexBuffers();

    /// Version 1: the particle, its colour and its material.
    void serial(IStream &stream) override;

    uint32 getNumWantedTris() const override;

    void draw(bool opaque) override;

    void newElement(const CPSEmitterSnapshot &emitter) override { newColorElement(emitter); }
    using CPSLocatedBindable::deleteElement;
    void deleteElement(uint32 index) override { deleteColorElement(index); }
    void resize(uint32 size) override;

protected:
    CPSLocated *getColorOwnerLocated() const override { return _Owner; }
    void colorSetupChanged() override {}

private:
    /// The material set-up that reading runs again; the depth test stays as it was given or read.
    void init();
    void setupMaterialColor();

    static CVertexBuffer _DotVb;
    static CVertexBuffer _DotVbColor;
};

} // namespace KV3D

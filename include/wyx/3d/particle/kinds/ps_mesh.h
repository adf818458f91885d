#pragma once

#include "wyx/3d/particle/kinds/ps_particle.h"
#include "wyx/3d/particle/kinds/ps_particle_properties.h"
#include "wyx/3d/particle/kinds/ps_shape_particle.h"
#include "wyx/3d/particle/system/ps_attrib.h"

#include <string>

namespace KV3D
{

class CTransformShape;

/// Shows a scene instance of one shape at every particle of its located: placed at the particle, turned by its plane
/// basis and 2D angle (in 256ths of a turn) and scaled by its size. The scene clips, lights and draws the instances;
/// the particle passes draw nothing. A shape that cannot be loaded is replaced by the placeholder cube, which the
/// shape bank holds as "dummy mesh shape".
class CPSMesh : public CPSParticle,
                public CPSSizedParticle,
                public CPSRotated3DPlaneParticle,
                public CPSRotated2DParticle,
                public CPSShapeParticle
{
public:
    KVMISC_CLASS_NAME(CPSMesh)

    /// Particles placed per batch of scheme values.
    static constexpr uint32 MeshParticleBatchSize = 512;

    explicit CPSMesh(const std::string &shape = "");
    ~CPSMesh() override;

    /// Version 3: the particle, size, plane basis, 2D angle and the shape name. The instances are not stored: after
    /// reading, every live particle has a null entry that the next `updatePos` fills. The room for the entries of
    /// every particle the owner may hold is charged to what the stream may unfold to.
    void serial(IStream &stream) override;

    /// Places the instances in the simulation pass, and shows the tool icons in the tools' pass.
    void step(PSPass pass) override;
    /// Deletes every instance from the scene; the next `updatePos` creates them again.
    void releaseAllRef() override;
    void showSceneModels(bool shown) override;

    void newElement(const CPSEmitterSnapshot &emitter) override;
    using CPSLocatedBindable::deleteElement;
    void deleteElement(uint32 index) override;
    void resize(uint32 size) override;

    bool hasTransparentFaces() const override { return false; }
    bool hasOpaqueFaces() const override { return false; }
    bool hasLightableFaces() const override { return false; }
    bool acceptsGlobalColorLighting() const override { return false; }
    uint32 getNumWantedTris() const override { return 0; }
    float getZBias() const override { return 0; }
    void setDepthBias(float) override {}

    /// A new name deletes every instance; they come back with the new shape at the next `updatePos`.
    void setShape(const std::string &shape) override;
    std::string getShape() const override { return _ShapeName; }

    /// Creates the missing instances and sets every instance's matrix and visibility from its particle.
    virtual void updatePos();

    /// The instance of particle `index`, null until `updatePos` or `newElement` created it. Borrowed from the scene.
    CTransformShape *getInstance(uint32 index) const { return _Instances[index]; }
    uint32 getNumInstances() const { return _Instances.getSize(); }

protected:
    CPSLocated *getSizeOwnerLocated() const override { return _Owner; }
    CPSLocated *getPlaneBasisOwnerLocated() const override { return _Owner; }
    CPSLocated *getAngle2DOwnerLocated() const override { return _Owner; }

private:
    /// A new hidden instance of the shape, or of the placeholder cube when the shape cannot be instantiated.
    CTransformShape *createInstance();
    void deleteInstances();
    void createMissingInstances(uint32 count);
    void placeInstances(uint32 count);

    std::string _ShapeName;
    /// Entry k is the scene instance of particle k, or null.
    CPSAttrib<CTransformShape *> _Instances;
};

} // namespace KV3D

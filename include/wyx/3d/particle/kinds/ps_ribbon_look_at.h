#pragma once

#include "wyx/3d/particle/kinds/ps_material_kind.h"
#include "wyx/3d/particle/kinds/ps_particle_properties.h"
#include "wyx/3d/particle/kinds/ps_ribbon_base.h"

namespace KV3D
{

class CVertexBuffer;
class CIndexBuffer;

/// Draws the trail of each particle as a flat textured strip that faces the viewer: every trail point becomes two
/// vertices set apart across the trail's direction on screen, by the particle's size on each side.
class CPSRibbonLookAt : public CPSMaterialKind<CPSRibbonBase>,
                        public CPSSizedParticle,
                        public CPSColoredParticle,
                        public CPSTexturedParticleNoAnim
{
public:
    KVMISC_CLASS_NAME(CPSRibbonLookAt)

    CPSRibbonLookAt();

    /// Version 4: the trail, its colour and size, the material, the motion flag and the texture. Versions below 4
    /// stored the particle part alone, then the sample interval and an unhalved segment count.
    void serial(IStream &stream) override;

    void collectTextures(TPSTextureList &textures, IDriver &driver) override;

    void newElement(const CPSEmitterSnapshot &emitter) override;
    using CPSLocatedBindable::deleteElement;
    void deleteElement(uint32 index) override;
    void resize(uint32 size) override;

    uint32 getNumWantedTris() const override;

    /// Counted; null for none. The texture is clamped along both axes.
    void setTexture(ITexture *texture) override;
    ITexture *getTexture() override { return _Tex; }
    const ITexture *getTexture() const override { return _Tex; }

    /// The strip has no fading.
    void enableColorFading(bool) override {}
    bool isColorFadingEnabled() const override { return false; }

    /// Strips drawn by one call of the driver: about 256 vertices.
    uint32 getNumRibbonsInVB() const;

    /// A trail point and its projection: x and z divided by the depth, which is y.
    struct CViewPoint
    {
        CVector Pos;
        CVector Proj;
    };
    /// Writes at `dest` and `dest` + `vertexSize` the two vertices of `current`, whose neighbours along the trail
    /// are `previous` and `next`; `viewMatrix` takes samples to the view, and `right` and `up` are the viewer's axes
    /// in the samples' basis.
    static void computeLookAtPair(const CMatrix &viewMatrix, uint8 *dest, uint32 vertexSize, const CVector &right,
                                  const CVector &up, const CViewPoint &current, const CViewPoint &previous,
                                  const CViewPoint &next, float size);

protected:
    CPSLocated *getColorOwnerLocated() const override { return _Owner; }
    CPSLocated *getSizeOwnerLocated() const override { return _Owner; }
    void colorSetupChanged() override;

private:
    void displayRibbons(uint32 count, uint32 srcStep) override;
    CVBnPB &getVBnPB();
    void setupMaterialColor();

    CCountedPtr<ITexture> _Tex;

    /// By whether a colour scheme is set.
    static CVBCache _VBMaps[2];
};

} // namespace KV3D

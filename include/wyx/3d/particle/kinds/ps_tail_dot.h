#pragma once

#include "wyx/3d/particle/kinds/ps_material_kind.h"
#include "wyx/3d/particle/kinds/ps_particle_properties.h"
#include "wyx/3d/particle/kinds/ps_ribbon_base.h"

namespace KV3D
{

class CVertexBuffer;
class CIndexBuffer;

/// Draws the trail of each particle as a polyline, in one colour or coloured by a scheme, and optionally darkened
/// from its head to its tail.
class CPSTailDot : public CPSMaterialKind<CPSRibbonBase>, public CPSColoredParticle
{
public:
    KVMISC_CLASS_NAME(CPSTailDot)

    /// Linear trails sampled every 0.06 s.
    CPSTailDot();

    /// Version 3: the trail, its colour, its material, the fading and the segment count. Version 1 is still read.
    void serial(IStream &stream) override;

    void newElement(const CPSEmitterSnapshot &emitter) override;
    using CPSLocatedBindable::deleteElement;
    void deleteElement(uint32 index) override;
    void resize(uint32 size) override;

    /// One line a segment; the level of detail is not applied.
    uint32 getNumWantedTris() const override;

    void enableColorFading(bool enabled) override;
    bool isColorFadingEnabled() const override { return (_Flags & ColorFadingFlag) != 0; }

    /// Trails drawn by one call of the driver: about 256 vertices.
    uint32 getNumRibbonsInVB() const;

protected:
    CPSLocated *getColorOwnerLocated() const override { return _Owner; }
    void colorSetupChanged() override { _Flags |= TouchFlag; }

private:
    enum : uint8
    {
        ColorFadingFlag = 1,
        GlobalColorFlag = 2,
        LightedFlag = 4,
        ForceLightingFlag = 8,
        TouchFlag = 16
    };

    void displayRibbons(uint32 count, uint32 srcStep) override;
    CVBnPB &getVBnPB();
    void refreshFlags();
    void updateMaterial();
    void setupColor();
    void serialVersion1(IStream &stream);

    uint8 _Flags = TouchFlag;

    /// By (scheme, fading).
    static CVBCache _VBMaps[4];
};

} // namespace KV3D

#pragma once

#include "wyx/3d/particle/kinds/ps_material_kind.h"
#include "wyx/3d/particle/kinds/ps_particle.h"
#include "wyx/3d/particle/kinds/ps_particle_properties.h"

#include <array>
#include <atomic>
#include <map>
#include <memory>

namespace KV3D
{

class CIndexBuffer;
class CVertexBuffer;

/// Draws each particle as a flickering star of light: a fan of blades facing the viewer, bright at the centre and
/// black at the rim, whose radius wavers blade by blade with a random phase that scrolls with the particle's age.
class CPSFanLight : public CPSMaterialKind<CPSParticle>,
                    public CPSColoredParticle,
                    public CPSSizedParticle,
                    public CPSRotated2DParticle,
                    public CPSTexturedParticleNoAnim
{
public:
    KVMISC_CLASS_NAME(CPSFanLight)

    /// Rows of the phase table, and entries in each.
    static constexpr uint32 PhaseRows = 32;
    static constexpr uint32 PhaseRowSize = 128;
    using TPhaseTable = std::array<std::array<uint8, PhaseRowSize>, PhaseRows>;
    /// The bounds that keep a fan inside the phase table and its 16-bit indices.
    static constexpr uint32 MinFans = 3;
    static constexpr uint32 MaxFans = PhaseRowSize + PhaseRows - 1;

    /// At least 3 blades.
    explicit CPSFanLight(uint32 nbFans = 7);

    /// Takes the phase table's values from the process-wide generator; run once when the particle classes are
    /// registered, since the table depends on the sequence there. Running it again draws a new table.
    static void initRandomPhaseTable();

    /// Version 3: the particle, its colour, size and angle, the blade count, the material, then the smoothing, the
    /// fluctuation and the texture (from version 2) and the flicker speed (from version 3). Blade counts and
    /// smoothings that would reach outside the phase table or the buffers throw EInvalidDataStream.
    void serial(IStream &stream) override;

    uint32 getNumWantedTris() const override;
    void collectTextures(TPSTextureList &textures, IDriver &driver) override;

    void draw(bool opaque) override;

    void newElement(const CPSEmitterSnapshot &emitter) override;
    using CPSLocatedBindable::deleteElement;
    void deleteElement(uint32 index) override;
    void resize(uint32 size) override;

    /// From 3 up to 128 more than the smoothing; other counts are reported and brought within those bounds.
    void setNbFans(uint32 nbFans);
    uint32 getNbFans() const { return _NbFans; }
    /// The row of the phase table, and the closing blades that return smoothly to the first radius: below 32,
    /// below the blade count, and no more than 128 below it; other values are reported and brought within.
    void setPhaseSmoothing(uint32 smoothing);
    uint32 getPhaseSmoothing() const { return _PhaseSmoothing; }
    /// The flicker's amplitude, in halves of the particle's size.
    void setFluctuationFactor(float factor) { _FluctuationFactor = factor; }
    float getFluctuationFactor() const { return _FluctuationFactor; }
    /// Turns of the phase over the particle's life.
    void setFlickerSpeed(float speed) { _FlickerSpeed256 = speed * 256; }
    float getFlickerSpeed() const { return _FlickerSpeed256 / 256; }

    /// Counted; null for none.
    void setTexture(ITexture *texture) override { _Tex = texture; }
    ITexture *getTexture() override { return _Tex; }
    const ITexture *getTexture() const override { return _Tex; }

    /// The buffers for the current blade count, colour scheme and texture, made on first use.
    void getVBnIB(CVertexBuffer *&vb, CIndexBuffer *&ib);

protected:
    CPSLocated *getColorOwnerLocated() const override { return _Owner; }
    CPSLocated *getSizeOwnerLocated() const override { return _Owner; }
    CPSLocated *getAngle2DOwnerLocated() const override { return _Owner; }
    void colorSetupChanged() override {}

    /// The radius phases of each blade: row `_PhaseSmoothing` serves a fan light. Built from the values that
    /// initRandomPhaseTable took at the first call after it, on any thread, so that programs that draw no fan light
    /// never build it.
    static const TPhaseTable &getPhaseTable();

    /// The table that getPhaseTable builds, and whether initRandomPhaseTable has taken its values.
    static TPhaseTable _RandomPhaseTab;
    static std::atomic<bool> _RandomPhaseTabInitialized;

private:
    friend class CPSFanLightHelper;

    using TVBMap = std::map<uint32, std::unique_ptr<CVertexBuffer>>;
    using TIBMap = std::map<uint32, std::unique_ptr<CIndexBuffer>>;

    static bool isValidShape(uint32 nbFans, uint32 smoothing);
    /// The material set-up that reading runs again; the depth test stays as it was given or read.
    void init();
    void setupMaterial();

    uint32 _NbFans = 7;
    uint32 _PhaseSmoothing = 0;
    float _FluctuationFactor = 1.5f;
    float _FlickerSpeed256 = 256;
    CCountedPtr<ITexture> _Tex;

    static TVBMap _VBMap;
    static TVBMap _TexVBMap;
    static TVBMap _ColoredVBMap;
    static TVBMap _ColoredTexVBMap;
    static TIBMap _IBMap;
};

/// The drawing routine of the fan lights, for plain table pointers and for step iterators.
class CPSFanLightHelper
{
public:
    template <class TPosIt, class TTimeIt>
    static void drawFanLight(TPosIt position, TTimeIt time, CPSFanLight &f, uint32 size, uint32 srcStep);
};

} // namespace KV3D

#pragma once

#include "wyx/3d/particle/kinds/ps_material_kind.h"
#include "wyx/3d/particle/kinds/ps_particle.h"
#include "wyx/3d/particle/kinds/ps_particle_properties.h"

#include <map>
#include <memory>

namespace KV3D
{

class CIndexBuffer;
class CVertexBuffer;

/// Draws each particle as a flat ring in its plane: the outer radius is the particle's size, the inner one that
/// less the ring's width, and the texture runs once around, stretched along U.
class CPSShockWave : public CPSMaterialKind<CPSParticle>,
                     public CPSSizedParticle,
                     public CPSColoredParticle,
                     public CPSTexturedParticle,
                     public CPSRotated3DPlaneParticle,
                     public CPSRotated2DParticle
{
public:
    KVMISC_CLASS_NAME(CPSShockWave)

    static constexpr uint32 MinSegs = 3;
    static constexpr uint32 MaxSegs = 64;

    /// From 3 to 64 segments.
    explicit CPSShockWave(uint32 nbSeg = 9, float ringWidth = 0.8f, ITexture *texture = nullptr);

    /// Version 2: the particle, its colour, size, texture, plane and angle, the material, the segment count and
    /// ring width, then the U factor (from version 2). A segment count outside 3 to 64 throws EInvalidDataStream.
    void serial(IStream &stream) override;

    uint32 getNumWantedTris() const override;
    void collectTextures(TPSTextureList &textures, IDriver &driver) override;

    void draw(bool opaque) override;

    void newElement(const CPSEmitterSnapshot &emitter) override;
    using CPSLocatedBindable::deleteElement;
    void deleteElement(uint32 index) override;
    void resize(uint32 size) override;

    /// From 3 to 64; other counts are reported and brought within.
    void setNbSegs(uint32 nbSeg);
    uint32 getNbSegs() const { return _NbSeg; }
    void setRingWidth(float width);
    float getRingWidth() const { return _RingWidth; }
    /// Texture units along U for each segment.
    void setUFactor(float factor);
    float getUFactor() const { return _UFactor; }

    /// The buffers for the current segment count, colour scheme and texture group, made on first use.
    void getVBnPB(CVertexBuffer *&vb, CIndexBuffer *&pb);

protected:
    CPSLocated *getColorOwnerLocated() const override { return _Owner; }
    CPSLocated *getSizeOwnerLocated() const override { return _Owner; }
    CPSLocated *getTextureIndexOwnerLocated() const override { return _Owner; }
    CPSLocated *getPlaneBasisOwnerLocated() const override { return _Owner; }
    CPSLocated *getAngle2DOwnerLocated() const override { return _Owner; }
    void colorSetupChanged() override;
    void textureSetupChanged() override;

    /// The colours, and with a group the texture coordinates, of `count` rings from vertex 0.
    void updateVbColNUVForRender(uint32 startIndex, uint32 count, uint32 srcStep, CVertexBuffer &vb, IDriver &driver);

private:
    friend class CPSShockWaveHelper;

    using TVBMap = std::map<uint32, std::unique_ptr<CVertexBuffer>>;
    using TPBMap = std::map<uint32, std::unique_ptr<CIndexBuffer>>;

    /// The material set-up that reading runs again; the depth test stays as it was given or read.
    void init();
    void setupMaterial();

    uint32 _NbSeg = 9;
    float _RingWidth = 0.8f;
    float _UFactor = 1;

    static TVBMap _VBMap;
    static TVBMap _AnimTexVBMap;
    static TVBMap _ColoredVBMap;
    static TVBMap _ColoredAnimTexVBMap;
    static TPBMap _PBMap;
};

/// The drawing routine of the shock waves, for plain table pointers and for step iterators.
class CPSShockWaveHelper
{
public:
    template <class TPosIt>
    static void drawShockWave(TPosIt position, CPSShockWave &s, uint32 size, uint32 srcStep);
};

} // namespace KV3D

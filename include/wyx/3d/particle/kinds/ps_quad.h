#pragma once

#include "wyx/3d/particle/kinds/ps_material_kind.h"
#include "wyx/3d/particle/kinds/ps_multi_textured_particle.h"
#include "wyx/3d/particle/kinds/ps_particle.h"
#include "wyx/3d/particle/kinds/ps_particle_properties.h"

#include <array>
#include <memory>

namespace KV3D
{

class CVertexBuffer;

/// What the camera-facing quads and the oriented faces share: the vertex buffers, the colours and texture
/// coordinates of each quad, and the material with the system's colour folded in. The kinds below add the corners.
class CPSQuad : public CPSMaterialKind<CPSParticle>,
                public CPSColoredParticle,
                public CPSTexturedParticle,
                public CPSMultiTexturedParticle,
                public CPSSizedParticle
{
public:
    /// Quads that one buffer holds, and so one draw call takes.
    static constexpr uint32 QuadBatchSize = 800;

    /// The bits of the index of a buffer in the table.
    enum TVBFlags : uint32
    {
        VBCol = 0x01,
        VBTex = 0x02,
        VBTexAnimated = 0x04,
        VBTex2 = 0x08,
        VBTex2Animated = 0x10,
        VBFullMask = 0x1F
    };

    explicit CPSQuad(ITexture *texture = nullptr);

    /// Builds the buffers that every quad shares. The first quad to be drawn builds them if nothing has yet.
    static void buildVertexBuffers();
    /// Writes the corners (0, 0), (1, 0), (1, 1), (0, 1) of each quad into set `texCoordSet`, 0 or 1.
    static void SetupQuadVBTexCoords(CVertexBuffer &buffer, uint32 texCoordSet);

    /// Material and hooks. The kinds call it again after reading.
    virtual void init();
    void setTexture(ITexture *texture) override;
    void setTextureGroup(CTextureGrouped *texGroup) override;

    /// Version 2: the particle, its size, colour, texture and material, and the second texture stage.
    void serial(IStream &stream) override;

    uint32 getNumWantedTris() const override;
    void collectTextures(TPSTextureList &textures, IDriver &driver) override;
    /// Grows the box by the largest size.
    bool extendBBox(KVMISC::CAxisBox &box) const override;

    void newElement(const CPSEmitterSnapshot &emitter) override;
    using CPSLocatedBindable::deleteElement;
    void deleteElement(uint32 index) override;
    void resize(uint32 size) override;

    /// The index in the table of the buffer that the current settings need on `driver`.
    uint32 getNeededVBFlags(const IDriver &driver) const;
    CVertexBuffer &getNeededVB(const IDriver &driver) const;

protected:
    CPSLocated *getColorOwnerLocated() const override { return _Owner; }
    CPSLocated *getSizeOwnerLocated() const override { return _Owner; }
    CPSLocated *getTextureIndexOwnerLocated() const override { return _Owner; }
    void colorSetupChanged() override {}
    void textureSetupChanged() override;
    void setupTexWrapModes(IDriver &driver) override;

    /// The colours and texture coordinates of `count` quads from vertex 0, for the particles from `startIndex` taken
    /// one in `srcStep` (16.16).
    void updateVbColNUVForRender(CVertexBuffer &buffer, uint32 startIndex, uint32 count, uint32 srcStep,
                                 IDriver &driver);
    /// Folds the system's colour into the material and sets up the texture stages and the buffer's routing.
    void updateMatBeforeRendering(IDriver &driver, CVertexBuffer &buffer);
    /// What both quad kinds do before their batches: colour format, buffer, material, counts and model matrix.
    CVertexBuffer &beginDraw(IDriver &driver, uint32 count);

private:
    /// Whether the alternate configuration is drawn on `driver`: its speeds and coordinates then apply.
    bool drawsAlternate(const IDriver &driver) const;
    /// Multiplies the first `vertexCount` colours of `buffer` by the system's colour, in the buffer's byte order.
    void modulateVertexColors(CVertexBufferReadWrite &access, const CVertexBuffer &buffer, uint32 vertexCount) const;
    void writeScrolledCoords(CVertexBufferReadWrite &access, uint32 texCoordSet, const KVMISC::CVec2 &speed, bool byAge,
                             uint32 startIndex, uint32 count, uint32 srcStep);

    static std::array<std::unique_ptr<CVertexBuffer>, 32> _VbTab;
};

} // namespace KV3D

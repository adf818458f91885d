#pragma once

#include "wyx/3d/particle/kinds/ps_material_kind.h"
#include "wyx/3d/particle/kinds/ps_particle_properties.h"
#include "wyx/3d/particle/kinds/ps_ribbon_base.h"

#include <vector>

namespace KV3D
{

class CVertexBuffer;
class CIndexBuffer;

/// Draws the trail of each particle as a solid: a cross-section, the shape, is placed at every trail point,
/// shrinking from the particle's size at the head to nothing at the tail, and consecutive copies are joined by
/// triangles. In pair mode the shape's points are taken two by two as separate segments, which sweep flat bands.
class CPSRibbon : public CPSMaterialKind<CPSRibbonBase>,
                  public CPSColoredParticle,
                  public CPSSizedParticle,
                  public CPSTexturedParticleNoAnim
{
public:
    KVMISC_CLASS_NAME(CPSRibbon)

    /// How a cross-section turns; the numbers are stored in files.
    enum TOrientation : sint32
    {
        /// Its z axis follows the path.
        AlongPath = 0,
        /// Its y axis stays vertical and its plane turns with the heading only.
        AlongPathUpright = 1,
        /// It keeps the located's axes.
        FixedAxes = 2,
        OrientationLast = 3
    };

    // Shapes that tools offer, in the shape's own frame. The star is drawn in one stroke; the segments and the
    // cross are for pair mode.
    static const CVector Triangle[3];
    static const CVector Diamond[4];
    static const CVector Octagon[8];
    static const CVector Star[5];
    static const CVector SegmentX[2];
    static const CVector SegmentY[2];
    static const CVector SegmentZ[2];
    static const CVector Cross[4];

    /// Whether a trail of `nbSegs` segments over a shape of `shapePoints` points, a seam vertex included, stays
    /// within a 16-bit index buffer. The setters refuse what does not, and files hold no more.
    static bool fitsIndexBuffer(uint32 nbSegs, uint32 shapePoints)
    {
        return (uint64{nbSegs} + 1) * (uint64{shapePoints} + 1) <= 0x10000;
    }

    /// A faded, untextured triangle, sampled every 0.06 s and joined by straight segments.
    CPSRibbon();

    /// Version 4: the trail, colour, size, material, shape, fading, segment count, texture and its scale (before
    /// version 4 only with a texture), then the pair mode and orientation. Version 1 is still read. Throws
    /// EInvalidDataStream for a shape that cannot be drawn or an old record without owner; an unknown orientation is
    /// kept, and its trails collapse.
    void serial(IStream &stream) override;

    void collectTextures(TPSTextureList &textures, IDriver &driver) override;

    void newElement(const CPSEmitterSnapshot &emitter) override;
    using CPSLocatedBindable::deleteElement;
    void deleteElement(uint32 index) override;
    void resize(uint32 size) override;

    uint32 getNumWantedTris() const override;

    /// Counted; null draws the solid untextured.
    void setTexture(ITexture *texture) override;
    ITexture *getTexture() override { return _Tex; }
    const ITexture *getTexture() const override { return _Tex; }

    void enableColorFading(bool enabled) override;
    bool isColorFadingEnabled() const override { return (_Flags & ColorFadingFlag) != 0; }

    /// At least 3 points, or in pair mode an even number of at least 2, as many as the segments leave room for
    /// (`fitsIndexBuffer`). Copied; another shape is refused and the current one kept.
    void setShape(const CVector *points, uint32 nbPointsInShape, bool pairMode = false);
    /// Refuses a count whose trails would not fit the index buffers with the current shape.
    void setTailNbSeg(uint32 nbSegs) override;
    uint32 getNbVerticesInShape() const { return uint32(_Shape.size()); }
    /// `dest` has room for `getNbVerticesInShape` points.
    void getShape(CVector *dest) const;
    bool getPairMode() const { return (_Flags & PairModeFlag) != 0; }

    /// Scales of the texture along the trail and around the shape.
    void setTexFactor(float uFactor, float vFactor);
    float getUFactor() const { return _UFactor; }
    float getVFactor() const { return _VFactor; }
    void setOrientation(TOrientation orientation);
    TOrientation getOrientation() const { return _Orientation; }

    /// Vertices of one cross-section: the shape's points, and a seam vertex when the closed outline is textured.
    uint32 getNumVerticesInSlice() const;
    /// Trails drawn by one call of the driver: about 512 vertices.
    uint32 getNumRibbonsInVB() const;

protected:
    CPSLocated *getColorOwnerLocated() const override { return _Owner; }
    CPSLocated *getSizeOwnerLocated() const override { return _Owner; }
    void colorSetupChanged() override { _Flags |= TouchFlag; }

private:
    enum : uint8
    {
        PairModeFlag = 1,
        ColorFadingFlag = 2,
        GlobalColorFlag = 4,
        LightedFlag = 8,
        ForceLightingFlag = 16,
        TouchFlag = 32
    };

    void displayRibbons(uint32 count, uint32 srcStep) override;
    CVBnPB &getVBnPB();
    void buildIndexes(CIndexBuffer &pb, const CVertexBuffer &vb, uint32 perBatch) const;
    void buildVertexAttributes(CVertexBuffer &vb, uint32 perBatch) const;
    void refreshFlags();
    void updateMaterial();
    void updateUntexturedMaterial();
    void updateTexturedMaterial();
    void setupTextureMatrix();
    void setupColor();
    void serialVersion1(IStream &stream);
    /// Throws EInvalidDataStream when the shape read cannot be drawn.
    void checkShape(const IStream &stream) const;

    CCountedPtr<ITexture> _Tex;
    std::vector<CVector> _Shape;
    float _UFactor = 1;
    float _VFactor = 1;
    TOrientation _Orientation = AlongPath;
    uint8 _Flags = ColorFadingFlag | TouchFlag;

    /// By (pair mode, textured, scheme, fading).
    static CVBCache _VBMaps[16];
};

} // namespace KV3D

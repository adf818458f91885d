#pragma once

#include "wyx/3d/particle/kinds/ps_quad.h"

namespace KV3D
{

/// Draws each particle as a quad that faces the camera, turned by its angle, optionally with a second size across
/// the first, stretched along its motion on screen, aligned on its speed, or kept upright along the world's Z.
class CPSFaceLookAt : public CPSQuad, public CPSRotated2DParticle
{
public:
    KVMISC_CLASS_NAME(CPSFaceLookAt)

    /// The half-extent across the first size, for quads with two sizes.
    class CSecondSize : public CPSSizedParticle
    {
    public:
        using CPSSizedParticle::deleteSizeElement;
        using CPSSizedParticle::newSizeElement;
        using CPSSizedParticle::resizeSize;
        using CPSSizedParticle::serialSizeScheme;

        /// Borrowed: the quad that holds this size.
        CPSFaceLookAt *_Face = nullptr;

    protected:
        CPSLocated *getSizeOwnerLocated() const override { return _Face ? _Face->_Owner : nullptr; }
    };

    explicit CPSFaceLookAt(ITexture *texture = nullptr);

    /// Version 6: the quad, the angle, the stretching, then the second size (from version 2), the alignment on the
    /// speed (from 3) and on the world's Z (from 4). Before version 5 the threshold is held only while stretching,
    /// and before version 6 the second size only while the sizes are independent.
    void serial(IStream &stream) override;
    /// Also refuses a second size scheme that keeps values, when it does not keep one for each particle of the owner.
    void checkRead(const IStream &stream) const override;

    void draw(bool opaque) override;

    void newElement(const CPSEmitterSnapshot &emitter) override;
    using CPSLocatedBindable::deleteElement;
    void deleteElement(uint32 index) override;
    void resize(uint32 capacity) override;

    /// 0 for no stretching; otherwise the tail grows as this times the square of the speed on screen.
    void setMotionBlurCoeff(float coeff) { _StretchCoeff = coeff; }
    float getMotionBlurCoeff() const { return _StretchCoeff; }
    /// The largest speed on screen that stretching follows.
    void setMotionBlurThreshold(float threshold) { _StretchThreshold = threshold; }
    float getMotionBlurThreshold() const { return _StretchThreshold; }
    void activateIndependantSizes(bool enabled = true) { _UseSecondSize = enabled; }
    bool hasIndependantSizes() const { return _UseSecondSize; }
    CSecondSize &getSecondSize() { return _SecondSize; }
    const CSecondSize &getSecondSize() const { return _SecondSize; }
    void setAlignOnMotion(bool align) { _AlignOnSpeed = align; }
    bool getAlignOnMotion() const { return _AlignOnSpeed; }
    void setAlignOnZAxis(bool align) { _UpIsWorldZ = align; }
    bool getAlignOnZAxis() const { return _UpIsWorldZ; }

protected:
    CPSLocated *getAngle2DOwnerLocated() const override { return _Owner; }

private:
    friend class CPSFaceLookAtHelper;

    float _StretchCoeff = 0;
    float _StretchThreshold = 0.5f;
    CSecondSize _SecondSize;
    bool _UseSecondSize = false;
    bool _AlignOnSpeed = false;
    bool _UpIsWorldZ = false;
};

/// The drawing routines of the camera-facing quads, for plain table pointers and for step iterators.
class CPSFaceLookAtHelper
{
public:
    /// Two vectors for each of `size` speeds: the speed on the plane of `axisI` and `axisK` and the direction across
    /// it. A speed along the view gives two null vectors.
    template <class TSpeedIt>
    static void computeOrientationVectors(TSpeedIt speed, const CVector &axisI, const CVector &axisK, CVector *dest,
                                          uint32 size);

    /// Quads on the camera's axes, or on the world's Z.
    template <class TPosIt, class TSpeedIt>
    static void drawLookAt(TPosIt position, TSpeedIt speed, CPSFaceLookAt &la, uint32 size, uint32 srcStep);
    /// Quads on each particle's speed.
    template <class TPosIt, class TSpeedIt>
    static void drawLookAtAlignOnMotion(TPosIt position, TSpeedIt speed, CPSFaceLookAt &la, uint32 size,
                                        uint32 srcStep);

private:
    template <bool AlignOnMotion, class TPosIt, class TSpeedIt>
    static void drawQuads(TPosIt position, TSpeedIt speed, CPSFaceLookAt &la, uint32 size, uint32 srcStep);
};

} // namespace KV3D

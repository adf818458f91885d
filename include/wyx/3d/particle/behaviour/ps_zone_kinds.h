#pragma once

#include "wyx/3d/particle/behaviour/ps_zone.h"

namespace KV3D
{

/// A radius with its square, which every setter keeps equal to R × R. Stored as R, then R2.
struct CRadiusPair
{
    float R = 1;
    float R2 = 1;

    void set(float radius)
    {
        R = radius;
        R2 = radius * radius;
    }
    void serial(IStream &stream);
};

/// An infinite plane through each instance. Only a move from its front (the side its normal points to) to its back
/// hits it; a start up to 0.005 behind still counts as in front.
class CPSZonePlane : public CPSZone, public IPSMover
{
public:
    KVMISC_CLASS_NAME(CPSZonePlane)

    void serial(IStream &stream) override;
    void checkRead(const IStream &stream) const override;
    void computeCollisions(CPSLocated &target, uint32 firstInstanceIndex, const CVector *posBefore,
                           const CVector *posAfter) override;
    void show() override;

    using CPSZone::deleteElement;
    void newElement(const CPSEmitterSnapshot &emitter) override;
    void deleteElement(uint32 index) override;
    void resize(uint32 size) override;

    bool storesNormalOnly() const override { return true; }
    CVector getNormalVector(uint32 index) const override;
    void setNormalVector(uint32 index, const CVector &normal) override;
    void setMatrix(uint32 index, const CMatrix &matrix) override;
    CMatrix getMatrix(uint32 index) const override;

private:
    CPSAttrib<CVector> _Normal;
};

/// A sphere around each instance, entered from outside; a particle inside leaves it freely.
class CPSZoneSphere : public CPSZone, public IPSMover
{
public:
    KVMISC_CLASS_NAME(CPSZoneSphere)

    CPSZoneSphere();
    void serial(IStream &stream) override;
    void checkRead(const IStream &stream) const override;
    void computeCollisions(CPSLocated &target, uint32 firstInstanceIndex, const CVector *posBefore,
                           const CVector *posAfter) override;
    void show() override;

    using CPSZone::deleteElement;
    void newElement(const CPSEmitterSnapshot &emitter) override;
    void deleteElement(uint32 index) override;
    void resize(uint32 size) override;

    bool acceptsUniformScale() const override { return true; }
    void setUniformScale(uint32 index, float scale) override;
    CVector getScaleVector(uint32 index) const override;
    void setMatrix(uint32 index, const CMatrix &matrix) override;
    CMatrix getMatrix(uint32 index) const override;

private:
    CPSAttrib<CRadiusPair> _Radius;
};

/// A disc across each instance's normal: a plane that counts only the hits closer to the centre than the radius.
class CPSZoneDisc : public CPSZone, public IPSMover
{
public:
    KVMISC_CLASS_NAME(CPSZoneDisc)

    CPSZoneDisc();
    void serial(IStream &stream) override;
    void checkRead(const IStream &stream) const override;
    void computeCollisions(CPSLocated &target, uint32 firstInstanceIndex, const CVector *posBefore,
                           const CVector *posAfter) override;
    void show() override;

    using CPSZone::deleteElement;
    void newElement(const CPSEmitterSnapshot &emitter) override;
    void deleteElement(uint32 index) override;
    void resize(uint32 size) override;

    bool acceptsUniformScale() const override { return true; }
    void setUniformScale(uint32 index, float scale) override;
    CVector getScaleVector(uint32 index) const override;
    bool storesNormalOnly() const override { return true; }
    CVector getNormalVector(uint32 index) const override;
    void setNormalVector(uint32 index, const CVector &normal) override;
    void setMatrix(uint32 index, const CMatrix &matrix) override;
    CMatrix getMatrix(uint32 index) const override;

private:
    CPSAttrib<CVector> _Normal;
    CPSAttrib<CRadiusPair> _Radius;
};

/// An elliptic cylinder around each instance: radii along its basis X and Y, half height along X × Y. Entered from
/// outside through a cap or the side; it reflects with factor 1, whatever the bounce factor.
class CPSZoneCylinder : public CPSZone, public IPSMover
{
public:
    KVMISC_CLASS_NAME(CPSZoneCylinder)

    CPSZoneCylinder();
    void serial(IStream &stream) override;
    void checkRead(const IStream &stream) const override;
    void computeCollisions(CPSLocated &target, uint32 firstInstanceIndex, const CVector *posBefore,
                           const CVector *posAfter) override;
    void show() override;

    using CPSZone::deleteElement;
    void newElement(const CPSEmitterSnapshot &emitter) override;
    void deleteElement(uint32 index) override;
    void resize(uint32 size) override;

    bool acceptsUniformScale() const override { return true; }
    bool acceptsNonUniformScale() const override { return true; }
    void setUniformScale(uint32 index, float scale) override { setNonUniformScale(index, {scale, scale, scale}); }
    void setNonUniformScale(uint32 index, const CVector &scale) override;
    CVector getScaleVector(uint32 index) const override;
    void setMatrix(uint32 index, const CMatrix &matrix) override;
    CMatrix getMatrix(uint32 index) const override;

private:
    CPSAttrib<CPlaneBasis> _Basis;
    CPSAttrib<CVector> _Dimensions;
};

/// A rectangle of half extents `_Width` along its basis X and `_Height` along Y, hit like a plane.
class CPSZoneRectangle : public CPSZone, public IPSMover
{
public:
    KVMISC_CLASS_NAME(CPSZoneRectangle)

    CPSZoneRectangle();
    void serial(IStream &stream) override;
    void checkRead(const IStream &stream) const override;
    void computeCollisions(CPSLocated &target, uint32 firstInstanceIndex, const CVector *posBefore,
                           const CVector *posAfter) override;
    void show() override;

    using CPSZone::deleteElement;
    void newElement(const CPSEmitterSnapshot &emitter) override;
    void deleteElement(uint32 index) override;
    void resize(uint32 size) override;

    bool acceptsUniformScale() const override { return true; }
    bool acceptsNonUniformScale() const override { return true; }
    void setUniformScale(uint32 index, float scale) override { setNonUniformScale(index, {scale, scale, 1}); }
    void setNonUniformScale(uint32 index, const CVector &scale) override;
    CVector getScaleVector(uint32 index) const override;
    void setMatrix(uint32 index, const CMatrix &matrix) override;
    CMatrix getMatrix(uint32 index) const override;

private:
    CPSAttrib<CPlaneBasis> _Basis;
    CPSAttrib<float> _Width;
    CPSAttrib<float> _Height;
};

} // namespace KV3D

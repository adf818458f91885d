#pragma once

#include "wyx/3d/particle/behaviour/ps_direction.h"
#include "wyx/3d/particle/behaviour/ps_emitter.h"
#include "wyx/3d/particle/behaviour/ps_mover.h"
#include "wyx/3d/particle/makers/plane_basis.h"

#include <memory>

namespace KV3D
{

/// The speed magnitude of the particles an emitter kind spawns: a constant, or a scheme evaluated for each emitting
/// particle.
class CPSModulatedEmitter
{
public:
    CPSModulatedEmitter() = default;
    CPSModulatedEmitter(const CPSModulatedEmitter &) = delete;
    CPSModulatedEmitter &operator=(const CPSModulatedEmitter &) = delete;
    virtual ~CPSModulatedEmitter();

    /// The located of the emitter that holds this.
    virtual CPSLocated *getModulatedOwner() = 0;

    /// Drops the scheme.
    void setEmitteeSpeed(float speed);
    float getEmitteeSpeed() const { return _EmittedSpeed; }
    /// Owned.
    void setEmitteeSpeedScheme(std::unique_ptr<CPSAttribMaker<float>> scheme);
    CPSAttribMaker<float> *getEmitteeSpeedScheme() const { return _EmittedSpeedScheme.get(); }

protected:
    /// The magnitude for particle `index` of the owner.
    float getSpeedOf(uint32 index);
    /// A bool telling whether a scheme follows, then the scheme or the constant.
    void serialEmittedSpeed(IStream &stream);

    void newSpeedElement(const CPSEmitterSnapshot &emitter);
    void deleteSpeedElement(uint32 index);
    void resizeSpeed(uint32 capacity);

    float _EmittedSpeed = 1;
    std::unique_ptr<CPSAttribMaker<float>> _EmittedSpeedScheme;
};

/// An emitter kind with a speed magnitude: the bound-object bookkeeping of the emitter and of the magnitude.
class CPSModulatedEmitterKind : public CPSEmitter, public CPSModulatedEmitter
{
public:
    CPSLocated *getModulatedOwner() override { return _Owner; }

    void checkRead(const IStream &stream) const override;
    void newElement(const CPSEmitterSnapshot &emitter) override;
    void deleteElement(uint32 index) override;
    void deleteElement(uint32 index, float timeUntilNextSimStep) override;
    void resize(uint32 capacity) override;
};

/// Every direction alike: the normalised vector of three draws of (rand mod 1000 - 500) / 500.
class CPSEmitterOmni : public CPSModulatedEmitterKind
{
public:
    KVMISC_CLASS_NAME(CPSEmitterOmni)

    CPSEmitterOmni();
    /// Version 1: the emitter record, then the speed.
    void serial(IStream &stream) override;
    void emit(const CVector &srcPos, uint32 index, CVector &pos, CVector &speed) override;
};

/// Along `_Direction`, as stored.
class CPSEmitterDirectionnal : public CPSModulatedEmitterKind, public CPSDirection
{
public:
    KVMISC_CLASS_NAME(CPSEmitterDirectionnal)

    CPSEmitterDirectionnal();
    /// Version 1: the emitter record, the speed, the direction.
    void serial(IStream &stream) override;
    void emit(const CVector &srcPos, uint32 index, CVector &pos, CVector &speed) override;

    void setDirection(const CVector &direction) override { _Direction = direction; }
    CVector getDirection() const override { return _Direction; }

protected:
    CVector _Direction{0, 0, 1};
};

/// Across a unit `_Direction`: a random direction without its part along the axis.
class CPSRadialEmitter : public CPSEmitterDirectionnal
{
public:
    KVMISC_CLASS_NAME(CPSRadialEmitter)

    CPSRadialEmitter();
    /// Version 1, then the whole directional form.
    void serial(IStream &stream) override;
    void emit(const CVector &srcPos, uint32 index, CVector &pos, CVector &speed) override;
};

/// Inside the cone of a unit `_Direction` whose radius at unit distance is `_ConeRadius`.
class CPSEmitterConic : public CPSEmitterDirectionnal
{
public:
    KVMISC_CLASS_NAME(CPSEmitterConic)

    CPSEmitterConic();
    /// Version 1, the whole directional form, the cone radius.
    void serial(IStream &stream) override;
    void emit(const CVector &srcPos, uint32 index, CVector &pos, CVector &speed) override;

    void setConeRadius(float radius) { _ConeRadius = radius; }
    float getConeRadius() const { return _ConeRadius; }

private:
    float _ConeRadius = 1;
};

/// From a rectangle of half extents `_Width` along its basis X and `_Height` along Y, around each emitting
/// particle; `_Direction` is read in the frame (X, Y, X × Y).
class CPSEmitterRectangle : public CPSModulatedEmitterKind, public IPSMover, public CPSDirection
{
public:
    KVMISC_CLASS_NAME(CPSEmitterRectangle)

    CPSEmitterRectangle();
    /// Version 1: the emitter record, the speed, the bases, widths and heights, the direction.
    void serial(IStream &stream) override;
    void checkRead(const IStream &stream) const override;
    void emit(const CVector &srcPos, uint32 index, CVector &pos, CVector &speed) override;
    float getPlacementReach(uint32 index) const override;
    void showTool() override;

    void newElement(const CPSEmitterSnapshot &emitter) override;
    void deleteElement(uint32 index) override;
    void deleteElement(uint32 index, float timeUntilNextSimStep) override;
    void resize(uint32 capacity) override;

    void setDirection(const CVector &direction) override { _Direction = direction; }
    CVector getDirection() const override { return _Direction; }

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
    CVector _Direction{0, 0, -1};
};

/// From a sphere of radius `_Radius` around each emitting particle, outward.
class CPSSphericalEmitter : public CPSModulatedEmitterKind, public IPSMover
{
public:
    KVMISC_CLASS_NAME(CPSSphericalEmitter)

    CPSSphericalEmitter();
    /// Version 1: the emitter record, the speed, the radii.
    void serial(IStream &stream) override;
    void checkRead(const IStream &stream) const override;
    void emit(const CVector &srcPos, uint32 index, CVector &pos, CVector &speed) override;
    float getPlacementReach(uint32 index) const override;
    void showTool() override;

    void newElement(const CPSEmitterSnapshot &emitter) override;
    void deleteElement(uint32 index) override;
    void deleteElement(uint32 index, float timeUntilNextSimStep) override;
    void resize(uint32 capacity) override;

    bool acceptsUniformScale() const override { return true; }
    void setUniformScale(uint32 index, float scale) override;
    CVector getScaleVector(uint32 index) const override;
    void setMatrix(uint32 index, const CMatrix &matrix) override;
    CMatrix getMatrix(uint32 index) const override;

private:
    CPSAttrib<float> _Radius;
};

/// Registers the six emitter classes.
void registerPSEmitters();

} // namespace KV3D
